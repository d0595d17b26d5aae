#!/usr/bin/env python3
"""Prints Google Benchmark JSON output as one table: brak, GMP and their ratio per row.

Benchmarks are named "<operation>/<size>/brak" and "<operation>/<size>/gmp"; rows without a GMP
counterpart are printed with an empty GMP column. Times are the median of the repetitions when the run
used --benchmark_repetitions, else the single measurement; all in the unit of real time per iteration.

usage: ratio_table.py RESULT.json [RESULT.json ...] [--markdown]
"""
import json
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    rows = {}
    order = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        has_aggregates = any(b.get("run_type") == "aggregate" for b in data["benchmarks"])
        for b in data["benchmarks"]:
            if "error_occurred" in b and b["error_occurred"]:
                name = b.get("run_name", b["name"])
                value = None
            elif has_aggregates:
                if b.get("run_type") != "aggregate" or b.get("aggregate_name") != "median":
                    continue
                name = b["run_name"]
                value = b["real_time"] * UNIT_NS[b["time_unit"]]
            else:
                name = b["name"]
                value = b["real_time"] * UNIT_NS[b["time_unit"]]
            stem, _, side = name.rpartition("/")
            if side not in ("brak", "gmp"):
                stem, side = name, "brak"
            if stem not in rows:
                rows[stem] = {}
                order.append(stem)
            rows[stem][side] = value
    return order, rows


def human(ns):
    if ns is None:
        return "-"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def main(argv):
    markdown = "--markdown" in argv
    paths = [a for a in argv if a != "--markdown"]
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    order, rows = load(paths)
    table = [("benchmark", "brak", "GMP", "brak/GMP")]
    for stem in order:
        brak = rows[stem].get("brak")
        gmp = rows[stem].get("gmp")
        ratio = f"{brak / gmp:.2f}" if brak and gmp else "-"
        table.append((stem, human(brak), human(gmp), ratio))
    if markdown:
        print("| " + " | ".join(table[0]) + " |")
        print("|---|---:|---:|---:|")
        for row in table[1:]:
            print("| " + " | ".join(row) + " |")
    else:
        widths = [max(len(r[i]) for r in table) for i in range(4)]
        for row in table:
            cells = [row[0].ljust(widths[0])] + [row[i].rjust(widths[i]) for i in range(1, 4)]
            print("  ".join(cells))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
