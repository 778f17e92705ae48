"""Turns the JSON of lanes_bench into the README's tables: the best run of
each benchmark, the lane rows as ratios against OpenSSL's SHA-1 (with its SHA
extensions masked off, and as it runs) and against tsha's best single-stream
path, all measured in the same run; then the costs behind the lane rule."""

import json
import sys

SIZES = ["64", "1024", "4096", "65536", "1048576", "mixed"]
NAMES = {"64": "64 B", "1024": "1 KiB", "4096": "4 KiB", "65536": "64 KiB",
         "1048576": "1 MiB", "mixed": "mixed"}


def main(path):
    with open(path) as f:
        doc = json.load(f)
    best, time, allocations = {}, {}, 0.0
    for b in doc["benchmarks"]:
        if b.get("run_type") != "iteration" or "error_occurred" in b:
            continue
        name = b["run_name"]
        if "bytes_per_second" in b:
            best[name] = max(best.get(name, 0.0), b["bytes_per_second"])
        else:
            time[name] = min(time.get(name, float("inf")), b["real_time"])
        allocations = max(allocations, b.get("heap_allocations_per_message", 0.0))
    ctx = doc["context"]
    single = ctx.get("tsha_backend")
    print(f"tsha single-stream path: {single}; default lanes: {ctx.get('tsha_lanes')}; "
          f"{ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz")
    print(f"lane choice: {ctx.get('tsha_lane_choice')}")
    not_run = ctx.get("tsha_lanes_not_run", "none")
    if not_run != "none":
        print(f"lane paths this CPU cannot run, so not measured: {not_run}")
    print()
    print("64 messages each, MB/s | " + " | ".join(NAMES[s] for s in SIZES) + " |")
    print("|---" * (len(SIZES) + 1) + "|")
    rows = sorted({n.rsplit("/", 1)[0] for n in best})
    for r in rows:
        print(f"| {r} | " + " | ".join(f"{best.get(f'{r}/{s}', 0) / 1e6:.0f}" for s in SIZES) + " |")
    print()
    print("ratio: against OpenSSL no SHA ext. / OpenSSL as it runs / OpenSSL EVP_Digest a message / tsha single-stream | "
          + " | ".join(NAMES[s] for s in SIZES) + " |")
    print("|---" * (len(SIZES) + 1) + "|")
    for r in rows:
        if not r.startswith(("many/", "stream/")):
            continue
        variant = r.rsplit("/", 1)[1]
        cells = []
        for s in SIZES:
            v = best.get(f"{r}/{s}")
            nosha, ossl = best.get(f"openssl_nosha/{s}"), best.get(f"openssl/{s}")
            evp = best.get(f"openssl_evp/{s}")
            one = best.get(f"single/{single}/{variant}/{s}")
            if not (v and nosha and ossl and evp and one):
                cells.append("-")
                continue
            cells.append(f"{v / nosha:.2f} / {v / ossl:.2f} / {v / evp:.2f} / {v / one:.2f}")
        print(f"| {r} | " + " | ".join(cells) + " |")
    print()
    print("default against the fastest forced lane path (1.00 or more: the default is as fast) | "
          + " | ".join(NAMES[s] for s in SIZES) + " |")
    print("|---" * (len(SIZES) + 1) + "|")
    for variant in ("sha1", "sha0"):
        cells = []
        for s in SIZES:
            auto = best.get(f"many/auto/{variant}/{s}")
            forced = [(v, n) for n, v in best.items()
                      if n.startswith("many/") and not n.startswith("many/auto/")
                      and n.endswith(f"/{variant}/{s}")]
            if not (auto and forced):
                cells.append("-")
                continue
            v, n = max(forced)
            cells.append(f"{auto / v:.2f} ({n.split('/')[1]})")
        print(f"| many/auto {variant} | " + " | ".join(cells) + " |")
    print()
    print(f"Heap allocations per message, most on any lane row: {allocations:g}")
    print()
    print("Rule costs, ns per block (single) or per step of one block in every lane (lanes):")
    for name, t in sorted(time.items()):
        print(f"  {name}: {t / 64:.1f}")


if __name__ == "__main__":
    main(sys.argv[1])
