"""Turns the JSON of sha_bench into the README's table.

Each benchmark is run several times; the best run of each is kept. tsha rows
are set against OpenSSL's streaming SHA-1 of the same size: the SHA-extension
path against OpenSSL as it runs on this CPU, the SIMD paths against OpenSSL
with its SHA extensions masked off, the portable path against OpenSSL's
integer-only code (every vector and bit-manipulation extension masked off). The 64-byte column also gives the ratio
against EVP_Digest, whose per-call cost dominates there."""

import json
import sys

SIZES = [64, 1024, 16384, 1048576]
SIZE_NAMES = {64: "64 B", 1024: "1 KiB", 16384: "16 KiB", 1048576: "1 MiB"}


def main(path):
    with open(path) as f:
        doc = json.load(f)
    best = {}  # name -> bytes per second
    allocations = 0.0  # most heap allocations per message on any tsha run
    for b in doc["benchmarks"]:
        if b.get("run_type") != "iteration" or "error_occurred" in b:
            continue
        name = b["run_name"]
        best[name] = max(best.get(name, 0.0), b["bytes_per_second"])
        allocations = max(allocations, b.get("heap_allocations", 0.0))

    ctx = doc["context"]
    print(f"CPU: {ctx.get('cpu_model')} ({ctx.get('num_cpus')} logical), "
          f"default tsha path: {ctx.get('tsha_backend')}; peer without SHA "
          f"extensions: {ctx.get('openssl_masked')}; integer-only peer: "
          f"{ctx.get('openssl_integer')}")
    print()

    def rate(name, size):
        return best.get(f"{name}/{size}")

    def mbs(v):
        return f"{v / 1e6:.0f}" if v else "-"

    header = "| | " + " | ".join(SIZE_NAMES[s] for s in SIZES) + " |"
    rule = "|---" * (len(SIZES) + 1) + "|"
    print("Throughput, MB/s")
    print()
    print(header)
    print(rule)
    peers = [("openssl/stream", "OpenSSL SHA1_Update"), ("openssl/evp", "OpenSSL EVP_Digest"),
             ("openssl_nosha/stream", "OpenSSL SHA1_Update, no SHA ext."),
             ("openssl_nosha/evp", "OpenSSL EVP_Digest, no SHA ext."),
             ("openssl_int/stream", "OpenSSL SHA1_Update, integer-only"),
             ("openssl_int/evp", "OpenSSL EVP_Digest, integer-only")]
    for key, label in peers:
        print(f"| {label} | " + " | ".join(mbs(rate(key, s)) for s in SIZES) + " |")
    # In the order the benchmark registered them: the dispatch ladder, fastest first.
    paths = list(dict.fromkeys(n.rsplit("/", 2)[0] for n in best if n.startswith("tsha/")))
    rows = [(p, v) for p in paths for v in ("sha1", "sha0")]
    for p, v in rows:
        print(f"| tsha {p[5:]} {v.upper().replace('SHA', 'SHA-')} | " +
              " | ".join(mbs(rate(f"{p}/{v}", s)) for s in SIZES) + " |")

    print()
    print("Ratio against OpenSSL's SHA-1 (SHA1_Update; at 64 B also EVP_Digest)")
    print()
    print(header)
    print(rule)
    for p, v in rows:
        isa = p.split("/")[1]
        peer = ("openssl" if isa.startswith("shani") else
                "openssl_int" if isa.startswith("portable") else "openssl_nosha")
        cells = []
        for s in SIZES:
            mine, theirs = rate(f"{p}/{v}", s), rate(f"{peer}/stream", s)
            cell = f"{mine / theirs:.2f}" if mine and theirs else "-"
            if s == 64:
                evp = rate(f"{peer}/evp", s)
                cell += f" ({mine / evp:.1f} EVP)" if mine and evp else ""
            cells.append(cell)
        against = {"openssl": "OpenSSL", "openssl_nosha": "OpenSSL no SHA ext.",
                   "openssl_int": "OpenSSL integer-only"}[peer]
        print(f"| tsha {p[5:]} {v.upper().replace('SHA', 'SHA-')} vs {against} | " +
              " | ".join(cells) + " |")


    print()
    print(f"Heap allocations per tsha message, most on any path and size: {allocations:g}")


if __name__ == "__main__":
    main(sys.argv[1])
