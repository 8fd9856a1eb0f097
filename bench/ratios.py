#!/usr/bin/env python3
"""Prints the project's figures beside its peers' from one `make bench` run.

Usage: ratios.py RESULTS_DIR, where RESULTS_DIR holds the JSON files the
benchmarks wrote (console.json, peer.json, profile.json, session.json)."""
import json
import os
import sys


def load(directory):
    found = {}
    for name in sorted(os.listdir(directory)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(directory, name)) as f:
            for b in json.load(f).get("benchmarks", []):
                found[b["name"].split("/")[0]] = b
    return found


def seconds(b):
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def main():
    found = load(sys.argv[1])

    def have(*names):
        missing = [n for n in names if n not in found]
        for n in missing:
            print(f"  ({n} did not run)")
        return not missing

    def times(*names):
        return [seconds(found[n]) for n in names]

    print("== ratios (one run; a time ratio is the project's time over the peer's)")
    if have("BM_PrintLinesPainted", "BM_CursesPrintLines"):
        ours = found["BM_PrintLinesPainted"]["lines/s"]
        peer = found["BM_CursesPrintLines"]["lines/s"]
        print(f"painting: {ours:,.0f} lines/s, ncurses {peer:,.0f} lines/s: "
              f"{ours / peer:.2f} times as fast (goal: 150,000 lines/s and 3 times)")
    if have("BM_ProfileLoadDefault", "BM_IniParseDefault"):
        ours, peer = times("BM_ProfileLoadDefault", "BM_IniParseDefault")
        print(f"load of the 18,369-byte file: {ours * 1e6:.1f} us, the C INI parser "
              f"{peer * 1e6:.1f} us: {peer / ours:.2f} times as fast (goal: 2 times)")
    if have("BM_LoadSystemCallsDefault", "BM_IniParseDefault"):
        calls, peer = times("BM_LoadSystemCallsDefault", "BM_IniParseDefault")
        print(f"  of which the load's system calls alone (open, fstat, flock, getcwd, read, close): "
              f"{calls * 1e6:.1f} us, {calls / peer:.2f} of the C INI parser's whole load")
    if have("BM_ProfileParseDefault", "BM_IniParseMemoryDefault"):
        ours, peer = times("BM_ProfileParseDefault", "BM_IniParseMemoryDefault")
        print(f"  the same text parsed from memory: {ours * 1e6:.1f} us, the C INI parser "
              f"{peer * 1e6:.1f} us (a stream over the text): {peer / ours:.2f} times as fast")
    if have("BM_ProfileLoad", "BM_PlainReadAndSplit", "BM_IniParseLarge"):
        ours, floor, peer = times("BM_ProfileLoad", "BM_PlainReadAndSplit", "BM_IniParseLarge")
        print(f"load of the 65,499-byte file: {ours * 1e6:.1f} us, {ours / floor:.2f} times the "
              f"read-and-split floor (goal: within 4), the C INI parser {peer * 1e6:.1f} us")
    if have("BM_ConfiguratorCycleLargeMemory", "BM_ConfiguratorCycleLarge"):
        memory, disk = times("BM_ConfiguratorCycleLargeMemory", "BM_ConfiguratorCycleLarge")
        print(f"cycle on the 65,499-byte file: {memory * 1e6:.0f} us in memory (goal: under 250), "
              f"{disk * 1e6:.0f} us under /tmp")
    if have("BM_SessionBesideTrue"):
        both = found["BM_SessionBesideTrue"]
        print(f"whole session, run in turn with true: {both['session_us']:.0f} us, true "
              f"{both['true_us']:.0f} us (medians): {both['ratio']:.2f} times, the median of "
              f"the rounds' ratios (goal: within 3)")
    if have("BM_SessionVudevor", "BM_StartTrue"):
        ours = found["BM_SessionVudevor"]
        peer = found["BM_StartTrue"]
        print(f"  the same in runs of their own: {seconds(ours) * 1e6:.0f} us, true "
              f"{seconds(peer) * 1e6:.0f} us (means): "
              f"{seconds(ours) / seconds(peer):.2f} times; peak memory "
              f"{ours['peak_kb']:.0f} KB (goal: under 16,384), true {peer['peak_kb']:.0f} KB; "
              f"page faults {ours['faults']:.0f}, true {peer['faults']:.0f}")


if __name__ == "__main__":
    main()
