"""The 32-bit column: best throughput of each benchmark row in the 64-bit
(bench) and the 32-bit (bench-i686) runs of bench/run-32, and their ratio."""

import json
import sys

SIZES = [(64, "64 B"), (1048576, "1 MiB")]


def main(paths):
    best = {}  # (bits, row, size) -> bytes per second
    cpu = ""
    for path in paths:
        bits = 32 if "bench-i686" in path else 64
        with open(path) as f:
            doc = json.load(f)
        cpu = doc["context"].get("cpu_model", cpu)
        for b in doc["benchmarks"]:
            if b.get("run_type") != "iteration" or "error_occurred" in b:
                continue
            row, _, size = b["run_name"].rpartition("/")
            key = (bits, row, int(size))
            best[key] = max(best.get(key, 0.0), b["bytes_per_second"])
    rows = sorted({r for (bits, r, _) in best if bits == 64}, key=lambda r: (r.startswith("tsha"), r))
    print(f"CPU: {cpu}; MB/s, best of every run; 32/64 is the 32-bit build over the 64-bit one")
    print()
    print("| | " + " | ".join(f"{n} 64-bit | {n} 32-bit | {n} 32/64" for _, n in SIZES) + " |")
    print("|---" * (1 + 3 * len(SIZES)) + "|")
    for row in rows:
        cells = []
        for size, _ in SIZES:
            a, b = best.get((64, row, size)), best.get((32, row, size))
            cells += [f"{a / 1e6:.0f}" if a else "-", f"{b / 1e6:.0f}" if b else "-",
                      f"{b / a:.2f}" if a and b else "-"]
        print(f"| {row} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main(sys.argv[1:])
