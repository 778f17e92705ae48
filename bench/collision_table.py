#!/usr/bin/env python3
"""The table of bench/collision_bench's JSON output: best of the repetitions,
MB/s of plain hashing and of the detector per path and size, their ratio, and
OpenSSL's figure from the same run."""
import json
import sys

data = json.load(open(sys.argv[1]))
best = {}
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate" or "error_occurred" in b and b["error_occurred"]:
        continue
    name = b["name"].split("/repeats")[0]
    best[name] = max(best.get(name, 0), b["bytes_per_second"] / 1e6)
ctx = data["context"]
print("CPU: %s; default filter: %s" % (ctx.get("cpu_model", "?"), ctx.get("collision_filter", "?")))
sizes = sorted({int(n.rsplit("/", 1)[1]) for n in best})
paths = sorted({n.split("/")[1] for n in best if n.startswith("plain/")})
filters = sorted({n.split("/")[0] for n in best if n.startswith("detect-")})
print("| path | size | plain MB/s | " + " | ".join("%s MB/s (ratio)" % f for f in filters) +
      " | OpenSSL MB/s |")
print("|---|---:|---:|" + "---:|" * len(filters) + "---:|")
for p in paths:
    for s in sizes:
        plain = best.get("plain/%s/%d" % (p, s))
        if plain is None:
            continue
        cells = []
        for f in filters:
            d = best.get("%s/%s/%d" % (f, p, s))
            cells.append("%.0f (%.2fx)" % (d, d / plain) if d else "-")
        print("| %s | %d | %.0f | %s | %.0f |" % (p, s, plain, " | ".join(cells),
                                                 best.get("openssl/%d" % s, 0)))
