#!/usr/bin/env python3
"""Measures the service against its baselines and prints one table
(Markdown): figure, this service, baseline, ratio, target, verdict.
scripts/bench.sh builds what it needs and runs it."""
import argparse
import json
import os
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import cpu_figures  # noqa: E402
import wine_figures  # noqa: E402

MIB = 1024.0


def verdict(ok):
    return "met" if ok else "MISSED"


def ratio(a, b):
    return f"{a / b:.2f}x" if b else "-"


def growth(before, after):
    return (after - before) / before * 100.0


def row(figure, service, baseline, shown="{:.1f}", target="-", ok=None, with_ratio=True):
    """One figure: the numbers for the JSON table, their text for the printed one."""
    numbers = all(isinstance(v, (int, float)) for v in (service, baseline))
    return {"figure": figure, "service": service, "baseline": baseline,
            "service_text": shown.format(service) if numbers else str(service),
            "baseline_text": shown.format(baseline) if numbers else str(baseline),
            "ratio": ratio(service, baseline) if numbers and with_ratio else "-",
            "target": target, "verdict": "-" if ok is None else verdict(ok)}


# The targets, each against the baseline that does the same work: memory
# and CPU per poll against a minimal poller (C, WinHTTP, the same exchanges,
# one window timer); a tick against a bare wakeup; a poll on the host
# against its two calls as bare HTTP on one socket.
MEMORY_OVER_POLLER = 1.15
GROWTH_LIMIT_PERCENT = 1.0  # no growth, within what a reading moves by itself
WINE_POLL_OVER_POLLER = 2.0
TICK_ABOVE_WAKEUP_US = 10.0
POLL_OVER_BARE_HTTP = 2.5
CONTROL_LIMIT_MS = 1000


def memory_rows(wine, polls):
    rows = []
    last = f"after {polls} polls" if polls > 3 else None
    points = [("after start", "after_start", False), (f"after {min(3, polls)} polls", "after_3_polls", True)]
    if last:
        points.append((last, "after_all_polls", True))
    for kind, label in (("rss", "Resident"), ("private", "Private")):
        for when, key, held in points:
            service, poller = wine[key]["service"][kind] / MIB, wine[key]["poller"][kind] / MIB
            rows.append(row(f"{label} memory {when}, against the minimal poller (MiB)", service, poller,
                            target=f"<= {MEMORY_OVER_POLLER}x" if held else "-",
                            ok=service <= MEMORY_OVER_POLLER * poller if held else None))
        for when, key, _ in points[1:]:
            service, window = wine[key]["service"][kind] / MIB, wine[key]["window"][kind] / MIB
            rows.append(row(f"{label} memory {when}, against a minimal service with a timer window (MiB)",
                            service, window))
        service, minimal = wine["after_start"]["service"][kind] / MIB, wine["after_start"]["minimal"][kind] / MIB
        rows.append(row(f"{label} memory after start, against the minimal service without user32 (MiB)",
                        service, minimal))
        if not last:
            continue  # growth is read from poll 3 on
        service_growth = growth(wine["after_3_polls"]["service"][kind], wine["after_all_polls"]["service"][kind])
        poller_growth = growth(wine["after_3_polls"]["poller"][kind], wine["after_all_polls"]["poller"][kind])
        rows.append(row(f"{label} memory growth, poll 3 to {polls} (%)", service_growth, poller_growth,
                        shown="{:+.2f}", target=f"< {GROWTH_LIMIT_PERCENT:.0f} %",
                        ok=service_growth < GROWTH_LIMIT_PERCENT, with_ratio=False))
    final = wine["after_all_polls"]
    if "threads" in final["service"]:
        # Under Wine each thread holds about 1 MiB of private memory.
        rows.append(row(f"Threads after {polls} polls, against the minimal poller", final["service"]["threads"],
                        final["poller"]["threads"], shown="{:d}", with_ratio=False))
    return rows


def wine_cpu_rows(wine):
    """CPU per poll under Wine: the process's user and kernel time from the
    reading after start to the last, over the polls in between (the
    service's ticks, six a poll, included)."""
    per_poll = {}
    for key in ("service", "poller"):
        spent = wine["after_all_polls"][key]["cpu_ms"] - wine["after_start"][key]["cpu_ms"]
        per_poll[key] = spent * 1000.0 / max(wine["polls"][key], 1)
    return [row("CPU per poll under Wine, against the minimal poller (us)", per_poll["service"], per_poll["poller"],
                shown="{:.0f}", target=f"<= {WINE_POLL_OVER_POLLER:.0f}x",
                ok=per_poll["service"] <= WINE_POLL_OVER_POLLER * per_poll["poller"])]


def cpu_rows(cpu):
    rows = []
    for name in ("tick", "poll"):
        f = cpu[name]
        rows.append(row(f"CPU per {name} (us, host, bare loop at {f['period_ms']} ms)", f["service_us"],
                        f["bare_us"]))
    above = cpu["tick"]["service_us"] - cpu["tick"]["bare_us"]
    rows.append(row("CPU per tick above the bare loop's wakeup (us, host)", above, 0, target=
                    f"<= {TICK_ABOVE_WAKEUP_US:.0f} us", ok=above <= TICK_ABOVE_WAKEUP_US, with_ratio=False))
    if "bare_condvar_us" in cpu["tick"]:
        # What of the gap is the wait a queue that is also posted to needs.
        rows.append(row("CPU per tick above a bare condition-variable wakeup (us, host)",
                        cpu["tick"]["service_us"] - cpu["tick"]["bare_condvar_us"], 0, with_ratio=False))
    poll = cpu["poll"]
    if "bare_exchanges_us" in poll:
        rows.append(row("CPU per poll against its two calls as bare HTTP on one socket (us, host)",
                        poll["service_us"], poll["bare_exchanges_us"], target=f"<= {POLL_OVER_BARE_HTTP}x",
                        ok=poll["service_us"] <= POLL_OVER_BARE_HTTP * poll["bare_exchanges_us"]))
    return rows


def latency_rows(wine):
    rows = []
    for label, key, baseline in (
            ("sc start to RUNNING, idle (ms)", "start_idle_ms", "minimal_start_idle_ms"),
            ("sc stop to STOPPED, idle (ms)", "stop_idle_ms", "minimal_stop_idle_ms"),
            ("sc start to RUNNING, central server hung (ms)", "start_hung_ms", "minimal_start_idle_ms"),
            ("sc stop to STOPPED, poll hung on the server (ms)", "stop_hung_ms", "minimal_stop_idle_ms")):
        rows.append(row(label, wine[key], wine[baseline], shown="{:.0f}", target=f"< {CONTROL_LIMIT_MS / 1000:.0f} s",
                        ok=wine[key] < CONTROL_LIMIT_MS))
    return rows


def executable_rows(wine):
    service, minimal = wine["executables"]["service"], wine["executables"]["minimal"]
    rows = [row(f"Executable size{label} (KiB)", service[key] / 1024, minimal[key] / 1024, shown="{:.0f}")
            for label, key in (("", "bytes"), (", stripped", "stripped_bytes"))]
    return rows + [row("Imported DLLs", " ".join(service["dlls"]), " ".join(minimal["dlls"]),
                       target="system DLLs only", ok=not service["foreign"])]


def print_table(rows):
    header = ("Figure", "This service", "Baseline", "Ratio", "Target", "Verdict")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for r in rows:
        print("| " + " | ".join((r["figure"], r["service_text"], r["baseline_text"], r["ratio"], r["target"],
                                  r["verdict"])) + " |")


def write_json(path, rows, polls, failed):
    """The table as data, for scripts/bench.sh --compare."""
    keep = ("figure", "service", "baseline", "ratio", "target", "verdict")
    table = {"taken": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "polls": polls,
             "load_average": os.getloadavg()[0], "failed_checks": failed,
             "rows": [{k: r[k] for k in keep} for r in rows]}
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(table, indent=1, ensure_ascii=False) + "\n", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--polls", type=int, default=30)
    parser.add_argument("--host-build", default=str(ROOT / "build" / "bench"))
    parser.add_argument("--json", default=str(ROOT / "build" / "bench" / "table.json"))
    args = parser.parse_args()
    began = time.monotonic()
    load = os.getloadavg()[0]
    print(f"== CPU on the host (load average {load:.1f})", flush=True)
    cpu = cpu_figures.collect(args.host_build)
    print("== the service, the minimal poller and the minimal services under Wine", flush=True)
    wine = wine_figures.collect(args.polls)
    failed = wine.pop("failed_checks")
    print(f"\n== benchmark table ({args.polls} polls, {(time.monotonic() - began) / 60:.0f} min, "
          f"load average {os.getloadavg()[0]:.1f})\n", flush=True)
    rows = cpu_rows(cpu)
    try:
        rows = (memory_rows(wine, args.polls) + wine_cpu_rows(wine) + rows + latency_rows(wine)
                + executable_rows(wine))
    except KeyError as missing:
        print(f"(Wine figures incomplete: {missing} was not measured)")
    print_table(rows)
    print("\nBaselines: memory and CPU per poll under Wine against the minimal poller (C, one window timer, the")
    print("poll's exchanges through WinHTTP); the minimal services (no user32, one window timer) in the same")
    print("prefix tell what any service and user32 cost. CPU per tick on the host against a bare C timer loop,")
    print("per poll against its two calls as bare HTTP. Memory: VmRSS and smaps_rollup Anonymous of the Wine")
    print(f"process. The table as JSON: {args.json}")
    write_json(Path(args.json), rows, args.polls, failed)
    if failed:
        print("\nChecks that failed during the run (the figures above may not count):")
        for line in failed:
            print(f"  {line}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
