#!/usr/bin/env python3
"""Prints the change of every figure of a benchmark table against an
earlier one: both are the JSON that bench_table.py writes
(build/bench/table.json).

usage: table_compare.py EARLIER.json [LATER.json]   (LATER: build/bench/table.json)
"""
import json
import sys
from pathlib import Path

DEFAULT_LATER = Path(__file__).resolve().parents[1] / "build" / "bench" / "table.json"


def change(before, after):
    """The change of one figure as text: "+12.5 %", "=", or the two texts
    side by side when they are not numbers."""
    if isinstance(before, (int, float)) and isinstance(after, (int, float)):
        if before == after:
            return "="
        if before == 0:
            return f"{after - before:+g}"
        return f"{(after - before) / abs(before) * 100:+.1f} %"
    return "=" if before == after else f"{before} -> {after}"


def shown(value):
    if isinstance(value, float):
        return f"{value:.1f}"
    return "-" if value is None else str(value)


def compare(earlier, later):
    """Lines of text, one per figure of either table, in the later table's
    order; a figure only one of them holds says so."""
    old = {row["figure"]: row for row in earlier["rows"]}
    new = {row["figure"]: row for row in later["rows"]}
    lines = [f"earlier: {earlier.get('taken', '?')}, {earlier.get('polls', '?')} polls",
             f"later:   {later.get('taken', '?')}, {later.get('polls', '?')} polls", ""]
    lines.append("| Figure | This service, earlier | later | change | Baseline change | Verdict |")
    lines.append("|---|---|---|---|---|---|")
    for name, row in new.items():
        if name not in old:
            lines.append(f"| {name} | (new) | {shown(row['service'])} | - | - | {row['verdict']} |")
            continue
        was = old[name]
        verdict = row["verdict"] if was["verdict"] == row["verdict"] else f"{was['verdict']} -> {row['verdict']}"
        lines.append(f"| {name} | {shown(was['service'])} | {shown(row['service'])} | "
                     f"{change(was['service'], row['service'])} | {change(was['baseline'], row['baseline'])} | "
                     f"{verdict} |")
    for name, was in old.items():
        if name not in new:
            lines.append(f"| {name} | {shown(was['service'])} | (gone) | - | - | - |")
    return lines


def main(argv):
    if len(argv) not in (2, 3) or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 and argv[1] in ("-h", "--help") else 2
    later_path = Path(argv[2]) if len(argv) == 3 else DEFAULT_LATER
    try:
        earlier = json.loads(Path(argv[1]).read_text(encoding="utf-8"))
        later = json.loads(later_path.read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        print(f"table_compare: {e}", file=sys.stderr)
        return 2
    print("\n".join(compare(earlier, later)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
