#!/usr/bin/env python3
"""Times `brak comb -t` on the four checked rebuilds that matter most, against a baseline build.

usage: bench/threshold_compare.py NEW_BRAK BASELINE_BRAK [--runs N] [--only ROW,...] [--work DIR]

Both programs are run in turn on the same input (interleaved, so that a change in the machine's load
falls on both), the median of the runs is kept, and a row's ratio is new / baseline. Every run's output
is compared with the secret first: a row whose secret does not come back is reported, not timed. Rows:

  one-wrong    a 2-of-20 000 split, line 1 with one changed y
  per-piece    4 000 lines of a 2-of-4 000 split of an 8-piece secret, line i wrong in piece i only
  many-wrong   5 000 lines of a 2 500-of-5 000 split of a 2-piece secret, 1 249 lines wrong in each
               piece, a fresh set for every piece
  none-wrong   1 000 lines of a 500-of-1 000 split, none wrong
"""

import argparse
import os
import random
import statistics
import subprocess
import sys
import time


def gen(brak, minimum, count, secret):
    made = subprocess.run([brak, "gen", str(minimum), str(count), secret], capture_output=True, check=True)
    return made.stdout.decode().splitlines()


def spoil(line, piece, rng):
    """The line with a character of piece `piece`'s y field changed: still a share, off the polynomial."""
    at = 88 * piece + 44 + rng.randrange(2, 40)
    c = line[at]
    return line[:at] + ("A" if c != "A" else "B") + line[at + 1 :]


def rows(brak, rng):
    secret2 = "forty bytes: two pieces of the secret !!"
    secret8 = "".join(chr(ord("a") + i % 26) for i in range(250))
    lines = gen(brak, 2, 20000, "one piece")
    lines[0] = spoil(lines[0], 0, rng)
    yield "one-wrong", lines, "one piece", 2
    lines = gen(brak, 2, 4000, secret8)
    for piece in range(8):
        lines[piece] = spoil(lines[piece], piece, rng)
    yield "per-piece", lines, secret8, 2
    lines = gen(brak, 2500, 5000, secret2)
    for piece in range(2):
        for j in rng.sample(range(5000), 1249):
            lines[j] = spoil(lines[j], piece, rng)
    yield "many-wrong", lines, secret2, 2500
    lines = gen(brak, 500, 1000, "five hundred of a thousand")
    yield "none-wrong", lines, "five hundred of a thousand", 500


def run(brak, threshold, path):
    with open(path, "rb") as text:
        start = time.perf_counter()
        done = subprocess.run([brak, "comb", "-t", str(threshold)], stdin=text, capture_output=True)
        return time.perf_counter() - start, done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("new")
    parser.add_argument("baseline")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="")
    parser.add_argument("--work", default="/tmp/brak-threshold-bench")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    only = set(filter(None, args.only.split(",")))
    rng = random.Random(20270103)
    print(f"{'row':12} {'new s':>10} {'baseline s':>12} {'ratio':>8}")
    status = 0
    for name, lines, secret, threshold in rows(args.new, rng):
        if only and name not in only:
            continue
        path = os.path.join(args.work, name + ".txt")
        with open(path, "w") as out:
            out.write("\n".join(lines) + "\n")
        times = {"new": [], "baseline": []}
        for _ in range(args.runs):
            for which in ("new", "baseline"):
                seconds, done = run(getattr(args, which), threshold, path)
                if done.stdout.decode() != secret + "\n":
                    print(f"{name}: {which} did not rebuild the secret: {done.stderr.decode()[:200]}",
                          file=sys.stderr)
                    status = 1
                times[which].append(seconds)
        new = statistics.median(times["new"])
        base = statistics.median(times["baseline"])
        print(f"{name:12} {new:10.3f} {base:12.3f} {new / base:8.4f}", flush=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
