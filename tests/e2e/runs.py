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


def choose_delay(name, lead):
    """An AtrasoMaximo whose offset lies 30 to 100 s past `lead` seconds into the hour."""
    for minutes in range(1, 60):
        if 30 <= offset_seconds(name, minutes) - lead <= 100:
            return minutes
    return None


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
        code, out, _ = wine(EXE_WIN, "/RUN")
        report.check("exit code 1062", code == 1062, f"{code} {out!r}")

        _, out, _ = wine("cmd", "/c", "echo %COMPUTERNAME%")
        name = out.strip()
        # A start near the hour's end leaves no room: wait for the next hour.
        if seconds_into_hour() > 3300:
            time.sleep(3605 - seconds_into_hour())
        lead = seconds_into_hour() + 20  # the start's own time under Wine
        minutes = choose_delay(name, lead)
        if not report.check(f"an AtrasoMaximo fits {name!r} at {lead} s into the hour", minutes is not None):
            return 1
        offset = offset_seconds(name, minutes)
        report.begin(f"RegistrarExecucoes 1, AtrasoMaximo {minutes}: offset {offset} s into the hour")
        hour = time.localtime().tm_hour
        settings = all_settings({hour})
        settings[KEY].update({"RegistrarExecucoes": 1, "AtrasoMaximo": minutes})
        report.check("settings written", reg_import(settings))
        server = CentralServer()
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": " "}})
        report.check("central server listening", server.start())
        wine("sc", "start", SERVICE)
        report.check("running", wait_state(RUNNING, 30))
        started = seconds_into_hour()

        report.begin("sc control 128: one run now")
        code, out, _ = wine("sc", "control", SERVICE, "128")
        report.check("sc control 128 succeeded", code == 0, out)
        asked = time.monotonic()
        ran = wait_for(lambda: launches("ok SERVICO"), 15)
        report.check(f"one ok SERVICO launch {time.monotonic() - asked:.0f} s after", len(ran or []) == 1, ran)
        log = APP / "LOGSrvBackup.ini"
        report.check("EXECUTADO written", log.exists() and "EXECUTADO" in log.read_text(encoding="utf-16"))
        report.check("entry 103 with the program and its process",
                     wait_for(lambda: with_id(103), 5), entries())
        ended = wait_for(lambda: with_id(120), 20)
        report.check("entry 120: ended with exit code 0", ended and "exit code 0" in "".join(ended[0][2]), entries())
        report.check("not the scheduled launch at the first tick", len(launches("ok SERVICO")) == 1,
                     launches("ok SERVICO"))

        report.begin("the scheduled launch at the offset")
        wait_for(lambda: len(launches("ok SERVICO")) >= 2, max(offset - seconds_into_hour(), 0) + LATE_S)
        at = seconds_into_hour()
        report.check(f"launched {at} s into the hour: offset {offset} s, started at {started} s",
                     len(launches("ok SERVICO")) == 2 and offset <= at <= offset + LATE_S, launches("ok SERVICO"))
        report.check("entry 100", wait_for(lambda: with_id(100), 5), entries())
        report.check("its end told (120)", wait_for(lambda: len(with_id(120)) >= 2, 25), entries())

        report.begin("a requested run ending with 3")
        (APP / "backup_vostrani.exe.exit").write_text("3")
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": REQUEST_FOR_US}})
        report.check("ok SERVICO KELVO launched", wait_for(lambda: launches("ok SERVICO KELVO"), 75, step=0.5))
        requested = wait_for(lambda: with_id(101), 5)
        report.check("entry 101 with the request", requested and REQUEST_FOR_US in "".join(requested[0][2]),
                     entries())
        warned = wait_for(lambda: with_id(121), 25)
        report.check("entry 121, a warning: ended with exit code 3",
                     warned and warned[0][0] == WARNING and "exit code 3" in "".join(warned[0][2]), entries())
        (APP / "backup_vostrani.exe.exit").unlink()

        report.begin("/RUN on the running service")
        code, out, _ = wine(EXE_WIN, "/RUN")
        report.check("exit code 0", code == 0, f"{code} {out!r}")
        report.check("a third ok SERVICO", wait_for(lambda: len(launches("ok SERVICO")) == 3, 15),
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
