#!/usr/bin/env python3
"""A gigabyte of JSON and of XML, opened from the command line under one X server: the built
program (and, with --old, another build) from launch until idle, against a peer reading the same
file (`jq .`, `xmllint --stream`) and the machine's limit (`cksum`, reading the file and hashing
it at several GB/s), in turns within each round so that a change of the machine's load falls on
all of them, the order turning by one each round; a build's run counts only when its window shows
the file; every run pinned to the same cores and started with the file in the page cache.
Prints each one's median time and peak resident memory and the ratios.

  large_open.py --ours PATH [--old PATH] --work DIR [--inputs DIR] [--rounds N] [--cores LIST]
                [--mb N] [--kinds json,xml] [--peer-rounds N]
The inputs (--mb MB each, 1000 by default) are made in --inputs (default: --work) unless there.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_open as wo  # noqa: E402


def make_json(path, size, head="[", tail="\n]\n"):
    """Records on lines of their own, as a service's export writes them, in an array that opens
    with head and closes with tail."""
    filler = "x" * 120
    with open(path, "w", encoding="utf-8") as out:
        out.write(head)
        written, i, chunk = len(head), 0, []
        while written < size:
            item = (",\n  " if i else "\n  ") + (f'{{"id": {i}, "name": "item{i}", "note": "{filler}", '
                                                f'"tags": [1, 2.5, true], "where": {{"lat": {i % 90}.5, "on": null}}}}')
            chunk.append(item)
            written += len(item)
            i += 1
            if len(chunk) >= 10000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk) + tail)


def make_xml(path, size):
    """The engine benchmark's records, to a gigabyte."""
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<records>\n')
        written, i, chunk = 50, 0, []
        while written < size:
            item = (f'  <record id="{i}" active="true">\n    <name>record {i}</name>\n'
                    f'    <score>{i % 1000}.25</score>\n    <!-- note -->\n  </record>\n')
            chunk.append(item)
            written += len(item)
            i += 1
            if len(chunk) >= 10000:
                out.write("".join(chunk))
                chunk = []
        out.write("".join(chunk) + "</records>\n")


def cached(path):
    """Reads the file once, untimed, so that a run does not wait on the disk."""
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def shown_window(proc, path):
    """The window on show whose title names the file, or None: a program that went idle on an
    error, a question or nothing shown has not opened it."""
    name = os.path.basename(path)
    for window in wo.windows_of(proc):
        title = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout
        if name in title:
            return window
    return None


def program_run(command, work, cores):
    """(seconds from launch until idle, peak MiB) of a window program; stops the benchmark when
    the window did not show the file."""
    cached(command[-1])
    proc, start, home = wo.launch(["taskset", "-c", cores, *command], work)
    try:
        idle = wo.wait_idle(proc, start, timeout=600.0)
        peak = wo.peak_mib(proc.pid)
        shown = idle is not None and shown_window(proc, command[-1])
        if not shown:
            titles = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                      for w in wo.windows_of(proc)] if proc.poll() is None else []
            sys.exit(f"{command[0]} showed no window of {os.path.basename(command[-1])} "
                     f"({'ended' if proc.poll() is not None else 'windows: ' + repr(titles)})")
    finally:
        wo.finish(proc, home)
    return idle, peak


def peer_run(command, cores):
    """(wall seconds until the command ends, peak MiB)."""
    cached(command[-1])
    start = time.monotonic()
    proc = subprocess.Popen(["taskset", "-c", cores, *command], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.monotonic() - start
    if status:
        return float("nan"), usage.ru_maxrss / 1024
    return seconds, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", required=True)
    parser.add_argument("--old")
    parser.add_argument("--work", required=True)
    parser.add_argument("--inputs")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--cores", default="0-4")
    parser.add_argument("--mb", type=int, default=1000)
    parser.add_argument("--kinds", default="json,xml")
    # `jq .` takes the better part of a minute a gigabyte: a round or two of it is enough.
    parser.add_argument("--peer-rounds", type=int, default=None)
    args = parser.parse_args()
    inputs = args.inputs or args.work
    os.makedirs(inputs, exist_ok=True)
    size = args.mb * 1000 * 1000
    peers = {"json": ["jq", "."], "xml": ["xmllint", "--stream"]}
    makers = {"json": make_json, "xml": make_xml}
    load = os.getloadavg()
    print(f"pinned to cores {args.cores}; load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} at the start", flush=True)
    for kind in args.kinds.split(","):
        path = os.path.join(inputs, f"large-{args.mb}mb.{kind}")
        if not os.path.exists(path) or os.path.getsize(path) < size:
            makers[kind](path, size)
        runs = {"ours": [], "old": [], "peer": [], "limit": []}
        for round in range(args.rounds):
            # Whichever runs right after a peer meets the memory the peer gave back, which this
            # machine makes slow to touch again, and the load changes within a round: the order
            # turns by one place each round, so each of the four goes first in its turn.
            order = ["ours", "old", "peer", "limit"]
            order = order[round % 4:] + order[:round % 4]
            for name in order:
                if name in ("ours", "old"):
                    program = args.ours if name == "ours" else args.old
                    if program:
                        runs[name].append(program_run([program, path], args.work, args.cores))
                elif name == "peer":
                    if args.peer_rounds is None or round < args.peer_rounds:
                        runs["peer"].append(peer_run([*peers[kind], path], args.cores))
                else:
                    runs["limit"].append(peer_run(["cksum", path], args.cores))
        mib = os.path.getsize(path) / 2**20
        median = {name: (statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs))
                  for name, rs in runs.items() if rs}
        names = {"ours": "ours", "old": "old build", "peer": " ".join(peers[kind]), "limit": "cksum"}
        print(f"{kind}, {mib:.0f} MiB, median of {args.rounds} ({len(runs['peer'])} of the peer):")
        for name, (seconds, peak) in median.items():
            each = " ".join(f"{r[0]:.2f}" for r in runs[name])
            print(f"  {names[name]:<16} {seconds:7.2f} s  peak {peak:7.0f} MiB ({peak / mib:.2f}x the file)  [{each}]")
        ours = median["ours"][0]
        if "old" in median:
            print(f"  ours / old build  {ours / median['old'][0]:.2f}x")
        print(f"  ours / {names['peer']:<10} {ours / median['peer'][0]:.2f}x   ours / limit {ours / median['limit'][0]:.2f}x",
              flush=True)
        load = os.getloadavg()
        print(f"  load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} at the end", flush=True)


if __name__ == "__main__":
    main()
