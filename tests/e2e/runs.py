#!/usr/bin/env python3
"""Runs an administrator can see, start now and spread, under Wine: with
"RegistrarExecucoes" 1 and "AtrasoMaximo" set, `sc control 128` launches one
"ok SERVICO" within 15 s, the scheduled launch comes at the machine's
offset into the hour (not at the first tick), a requested run follows, and
each run's started and ended entries appear in the event trace with their
IDs and the program's exit code; "/RUN" says 0 on a running service and
1062 on a stopped one. Results go to build/e2e-results/runs.xml.
"""
import re
import sys
import time

import harness
from harness import *  # noqa: F401,F403 (the shared run of the service under Wine)
from scenarios import windows_exit_code

# Information entries go to Wine's trace channel, warnings to its warn
# channel; the entry's ID shows only in advapi's note on the call.
harness.TRACE_DEBUG = "-all,err+eventlog,warn+eventlog,trace+eventlog,fixme+advapi,+pid"
CALL_LINE = re.compile(r"^([0-9a-f]{4}):([0-9a-f]{4}):fixme:advapi:ReportEventW "
                       r"\(\w+,0x([0-9a-f]{4}),0x[0-9a-f]{4},0x([0-9a-f]{8}),")
STRING_LINE = re.compile(r'^([0-9a-f]{4}):([0-9a-f]{4}):(?:trace|warn|err):eventlog:ReportEventW L"(.*)"$')
INFORMATION, WARNING = 4, 2
LATE_S = 25  # how far past its tick a launch may come: a worker's 10 s pause ahead of it, and Wine's pace


def offset_seconds(name, minutes):
    """The service's offset into the hour for a computer name (README)."""
    name = name.upper()
    split = len(name)
    while split > 0 and name[split - 1].isdigit() and len(name) - split < 9:
        split -= 1
    units = name[:split].encode("utf-16-le")
    h = 0xcbf29ce484222325
    for i in range(0, len(units), 2):
        h = ((h ^ int.from_bytes(units[i:i + 2], "little")) * 0x100000001b3) % 2**64
    x = (h + int(name[split:] or 0)) % 2**64
    u = (x * 0x9E3779B97F4A7C15) % 2**64
    return ((u >> 32) * minutes * 60) >> 32


def entries():
    """(type, id, strings) of each entry in the trace, in order."""
    found, current = [], {}
    text = TRACE.read_text(encoding="utf-8", errors="replace")
    for line in text.splitlines():
        call = CALL_LINE.match(line)
        if call:
            current[call.group(2)] = [int(call.group(3), 16), int(call.group(4), 16), []]
            found.append(current[call.group(2)])
            continue
        string = STRING_LINE.match(line)
        if string and string.group(2) in current:
            current[string.group(2)][2].append(string.group(3))
    return [tuple(e) for e in found]


def with_id(event_id):
    return [e for e in entries() if e[1] == event_id]


def seconds_into_hour():
    now = time.localtime()
    return now.tm_min * 60 + now.tm_sec


def choose_delay(name, low, high):
    """An AtrasoMaximo whose offset for `name` lies between low and high seconds."""
    for minutes in range(1, 60):
        if low <= offset_seconds(name, minutes) <= high:
            return minutes
    return None


def plan(name):
    """The scheduled launch at the offset into the current hour when one fits
    in the next 40 to 100 s; else the catch-up of the previous hour, which
    comes at the offset after the start (the same rule, measured from the
    start). Returns (settings, minutes, catch_up)."""
    lead = seconds_into_hour() + 20  # the start's own time under Wine
    hour = time.localtime().tm_hour
    minutes = choose_delay(name, lead + 40, lead + 100)
    if minutes:
        settings = all_settings({hour})
    else:
        minutes = choose_delay(name, 40, 100)
        settings = all_settings({(hour - 1) % 24})
        settings[KEY]["RecuperarPerdidos"] = 1
        day = time.localtime(time.time() - 86400)
        (APP / "LOGSrvBackup.ini").write_text(
            f"[BACKUP]\r\nEXECUTADO={day.tm_mday:02d}/{day.tm_mon:02d}/{day.tm_year:04d} 00:00:07\r\n",
            encoding="utf-16")
    settings[KEY].update({"RegistrarExecucoes": 1, "AtrasoMaximo": minutes or 0})
    return settings, minutes, "RecuperarPerdidos" in settings[KEY]


def main():
    report = Report()
    server = None
    try:
        set_up(report)
        report.begin("install: an access list that keeps user-defined controls from ordinary users")
        code, _, err = wine(EXE_WIN, "/INSTALL", "/SILENT", debug="fixme+advapi,fixme+service")
        report.check("installed", code == 0, err)
        notes = [line for line in err.splitlines() if "ServiceObjectSecurity" in line]
        print("   Wine on the access list: " + (" | ".join(notes) or "no note"), flush=True)
        report.begin("/RUN on a stopped service")
        code, out, _ = windows_exit_code(EXE_WIN, "/RUN")
        report.check("exit code 1062", code == 1062, f"{code} {out!r}")

        _, out, _ = wine("cmd", "/c", "echo %COMPUTERNAME%")
        name = out.strip()
        if seconds_into_hour() > 3480:  # no hour change while it runs
            time.sleep(3605 - seconds_into_hour())
        settings, minutes, catch_up = plan(name)
        if not report.check(f"an AtrasoMaximo fits {name!r}", minutes is not None):
            return 1
        offset = offset_seconds(name, minutes)
        kind = "catch-up at the offset after the start" if catch_up else "scheduled launch at the offset into the hour"
        report.begin(f"RegistrarExecucoes 1, AtrasoMaximo {minutes} ({offset} s): {kind}")
        report.check("settings written", reg_import(settings))
        server = CentralServer()
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": " "}})
        report.check("central server listening", server.start())
        wine("sc", "start", SERVICE)
        report.check("running", wait_state(RUNNING, 30))
        started_at, started = seconds_into_hour(), time.monotonic()
        time.sleep(15)
        report.check("nothing at the first tick", not launches("ok SERVICO"), launches("ok SERVICO"))
        due = offset if catch_up else offset - started_at
        wait_for(lambda: launches("ok SERVICO"), max(due - (time.monotonic() - started), 0) + LATE_S)
        at = time.monotonic() - started if catch_up else seconds_into_hour()
        report.check(f"launched at {at:.0f} s (offset {offset} s{' after the start' if catch_up else ''})",
                     len(launches("ok SERVICO")) == 1 and offset <= at + 2 <= offset + LATE_S,
                     launches("ok SERVICO"))
        first = 102 if catch_up else 100
        # Entries come once the worker's 10 s pause has ended; ends at the tick after.
        report.check(f"entry {first}", wait_for(lambda: with_id(first), 20), entries())
        ended = wait_for(lambda: with_id(120), 25)
        report.check("entry 120: ended with exit code 0", ended and ended[0][2][1:2] == ["0"], entries())

        report.begin("sc control 128: one run now")
        code, out, err = wine("sc", "control", SERVICE, "128")
        if code != 0:
            # Wine's sc has no "control" command: the same ControlService call, from the probe.
            print(f"   Wine's sc control: exit code {code}: {(out + err).strip()[:200]!r}", flush=True)
            code, out, err = probe("control", SERVICE, "128")
        report.check("control 128 sent", code == 0, out + err)
        asked = time.monotonic()
        ran = wait_for(lambda: len(launches("ok SERVICO")) == 2, 15)
        report.check(f"one ok SERVICO launch {time.monotonic() - asked:.0f} s after", ran, launches("ok SERVICO"))
        log = (APP / "LOGSrvBackup.ini").read_text(encoding="utf-16")
        report.check("EXECUTADO written again", time.strftime("%d/%m/%Y") in log, log)
        report.check("entry 103", wait_for(lambda: with_id(103), 20), entries())
        report.check("its end told (120)", wait_for(lambda: len(with_id(120)) >= 2, 25), entries())

        report.begin("a requested run ending with 3")
        (APP / "backup_vostrani.exe.exit").write_text("3")
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": REQUEST_FOR_US}})
        report.check("ok SERVICO KELVO launched", wait_for(lambda: launches("ok SERVICO KELVO"), 75, step=0.5))
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": " "}})
        requested = wait_for(lambda: with_id(101), 20)
        report.check("entry 101 with the request", requested and requested[0][2][2:] == [REQUEST_FOR_US], entries())
        warned = wait_for(lambda: with_id(121), 25)
        report.check("entry 121, a warning: ended with exit code 3",
                     warned and warned[0][0] == WARNING and warned[0][2][1:2] == ["3"], entries())
        (APP / "backup_vostrani.exe.exit").unlink()

        report.begin("/RUN on the running service")
        code, out, _ = windows_exit_code(EXE_WIN, "/RUN")
        report.check("exit code 0", code == 0, f"{code} {out!r}")
        report.check("a third ok SERVICO", wait_for(lambda: len(launches("ok SERVICO")) == 3, 30),
                     launches("ok SERVICO"))
        wine("sc", "stop", SERVICE)
        report.check("stopped", wait_state(STOPPED, 30))
        for e in entries():
            print(f"   entry {e[1]} ({'warning' if e[0] == WARNING else 'information'}): {e[2]}", flush=True)
        report.check("no error entry", not [e for e in entries() if e[0] == 1], entries())
    except Exception as e:  # a broken step is a failure, and the clean-up still runs
        report.check("scenario ran to its end", False, repr(e))
    finally:
        end_wine(report, server)
    failed = report.write("runs")
    print(f"== runs: {len(report.cases) - failed} passed, {failed} failed, {report.elapsed():.0f} s", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
