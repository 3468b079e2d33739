#!/usr/bin/env python3
""""/STATUS" as a monitoring agent runs it, against the real service under
Wine in a throwaway prefix of its own (build/status-checks, central server
on 127.0.0.7 unless TAV_E2E_HOST says otherwise).

The service is installed and running, with a scheduled hour that is not the
current one, so scheduled runs can happen and nothing is launched. Then:
a copy of the executable in another folder reports on the installed
service's folder; a "CNPJ" written with punctuation gives WARNING with the
digits to write; a blank "CNPJ" with the central server down gives WARNING;
and a central server whose WSDL imports never answer gives UNKNOWN, "cannot
tell: the check ran out of time", well inside a monitoring agent's
time-out. In the first two, "/STATUS /JSON" parses and tells the same
level, exit code and answers as the text. Results go to
build/e2e-results/status-checks.xml.
"""
import datetime
import json
import os
import shutil
import sys
import time
from pathlib import Path

_ROOT = Path(__file__).resolve().parents[2]
os.environ.setdefault("TAV_E2E_WORK", str(_ROOT / "build" / "status-checks"))
os.environ.setdefault("TAV_E2E_HOST", "127.0.0.7")

from harness import *  # noqa: E402,F401,F403 (the shared run of the service under Wine)

FORMATTED = "12.345.678/0001-90"
# Wine's start and end of the process come on top of the check's 25 s.
AGENT_LIMIT_S = 35
COPY_DIR = PREFIX / "drive_c" / "monitoring plugins"
COPY_WIN = "C:\\monitoring plugins\\" + EXE_NAME
# Wine keeps no access list on a service (SetServiceObjectSecurity changes
# nothing) and reads back an empty one, "D:", for every service: nobody.
# Windows reads back the list "/INSTALL" set, which also gives nobody.
DELAY_MINUTES = 30
CONTROL_SENDERS_UNDER_WINE = "  May send it controls (besides the system and administrators): nobody"


class HangingImports(CentralServer):
    """The hostile server: a WSDL without a port and 100 imports that never answer."""
    PROGRAM = "hostile_server.py"
    SCRIPT_OPTION = "--plan"
    SCRIPT_FILE = "plan.json"

    def __init__(self):
        super().__init__()
        self.answer({"wsdl": "importstorm", "import": "hang"})


def status(exe=EXE_WIN):
    began = time.monotonic()
    rc, out, err = wine(exe, "/STATUS", timeout=120)
    return rc, out.replace("\r\n", "\n"), err, time.monotonic() - began


def json_agrees(report, text_rc, text, exe=EXE_WIN):
    """"/STATUS /JSON" in the same situation: one object, the same verdict. Its text, or None."""
    rc, out, err = wine(exe, "/STATUS", "/JSON", timeout=120)
    try:
        doc = json.loads(out)
    except ValueError as e:
        report.check('"/STATUS /JSON" parses', False, f"{e}: rc={rc} {err.strip()[:300]}\n{out}")
        return None
    report.check('"/STATUS /JSON" parses, as valid UTF-8', "\ufffd" not in out and doc.get("version") == 1, out)
    result = doc["result"]
    report.check(f"its exit code {rc} is the text's {text_rc} and the one it names",
                 rc == text_rc == result["exit_code"], out)
    report.check(f"its level {result['level']} is the text's",
                 f"\nResult: {result['level']} (exit code {text_rc})\n" in text, out)
    for name, label in (("scheduled", "Scheduled runs"), ("requested", "Requested runs")):
        answer = result[name]
        words = answer["answer"] if answer["answer"] == "yes" else f"{answer['answer']}: {'; '.join(answer['reasons'])}"
        report.check(f"its {name} answer is the text's ({words[:60]})", f"\n  {label}: {words}\n" in text, out)
    return out.strip()


def new_settings(report, doc, text):
    """RegistrarExecucoes and AtrasoMaximo as read, and the launch the offset gives."""
    settings, schedule = doc["settings"], doc["schedule"]
    report.check("RegistrarExecucoes on, AtrasoMaximo 30, from the registry",
                 settings["RegistrarExecucoes"] == {"value": True, "source": "registry"} and
                 settings["AtrasoMaximo"] == {"value": DELAY_MINUTES, "source": "registry"}, json.dumps(settings))
    offset = schedule["launch_offset_seconds"]
    hour = datetime.datetime.fromisoformat(schedule["next_launch_hour"])
    launch = datetime.datetime.fromisoformat(schedule["next_launch"])
    report.check(f"the next launch is the next hour plus the offset ({offset} s)",
                 0 <= offset < DELAY_MINUTES * 60 and launch == hour + datetime.timedelta(seconds=offset),
                 json.dumps(schedule))
    report.check("the text tells the same offset",
                 f" minutes: this machine launches {offset // 60:02d}:{offset % 60:02d} into an enabled hour "
                 f"({offset} s)" in text, text)


def has_lines(report, out, lines):
    for line in lines:
        report.check(f"prints {line.strip()!r}", f"\n{line}\n" in out, out)


def company(cnpj):
    (APP / "backup.ini").write_text(f"[EMPRESA]\r\nCNPJ={cnpj}\r\n")


def start_service(report):
    report.begin("install and start, an hour enabled that is not this one")
    rc, _, err = wine(EXE_WIN, "/INSTALL", "/SILENT")
    report.check("installed", rc == 0, err.strip())
    settings = all_settings({(time.localtime().tm_hour + 2) % 24})
    settings[KEY].update({"RegistrarExecucoes": 1, "AtrasoMaximo": DELAY_MINUTES})
    report.check("settings written", reg_import(settings))
    wine("sc", "start", SERVICE)
    report.check("running", wait_state(RUNNING, 30), str(state()))


def copy_elsewhere(report):
    report.begin('"/STATUS" from a copy in a monitoring plugin\'s folder')
    COPY_DIR.mkdir(parents=True, exist_ok=True)
    shutil.copy(APP / EXE_NAME, COPY_DIR / EXE_NAME)
    rc, out, err, _ = status(COPY_WIN)
    report.check("exit code 0 (OK)", rc == 0, f"rc={rc} {err.strip()[:300]}\n{out}")
    has_lines(report, out, ("  Registered path is this program: no",
                            f"  Folder: {APP_WIN}\\ (the registered program's)",
                            f"  Backup program: {APP_WIN}\\backup_vostrani.exe (present)",
                            f"  CNPJ: {COMPANY}", "  Scheduled runs: yes", "  Requested runs: yes",
                            CONTROL_SENDERS_UNDER_WINE))
    raw = json_agrees(report, rc, out, COPY_WIN)
    if raw:
        print(raw, flush=True)
        new_settings(report, json.loads(raw), out)
    report.check("nothing written beside the copy", sorted(p.name for p in COPY_DIR.iterdir()) == [EXE_NAME],
                 str(list(COPY_DIR.iterdir())))


def formatted_company(report):
    report.begin(f'"/STATUS" with "CNPJ" written as {FORMATTED}')
    company(FORMATTED)
    rc, out, err, _ = status()
    report.check("exit code 1 (WARNING)", rc == 1, f"rc={rc} {err.strip()[:300]}\n{out}")
    has_lines(report, out, ("  Scheduled runs: yes",
                            "  Requested runs: no: CNPJ is not plain digits, so no request for this installation "
                            "matches (only those for every installation): write it as 12345678000190"))
    company(COMPANY)


def blank_company_server_down(report, server):
    report.begin('"/STATUS" with "CNPJ" blank and the central server down')
    server.stop()
    company("")
    rc, out, err, _ = status()
    report.check("exit code 1 (WARNING)", rc == 1, f"rc={rc} {err.strip()[:300]}\n{out}")
    has_lines(report, out, ("  CNPJ: blank: no poll calls the web service", "  Scheduled runs: yes",
                            "  Requested runs: no: the company number is blank; the central web service does not "
                            "answer"))
    json_agrees(report, rc, out)
    company(COMPANY)


def hanging_imports(report):
    report.begin('"/STATUS" against a WSDL whose imports never answer')
    server = HangingImports()
    report.check("hostile server started", server.start())
    try:
        rc, out, err, took = status()
        report.check(f"exit code 3 (UNKNOWN) within {AGENT_LIMIT_S} s ({took:.1f} s)",
                     rc == 3 and took <= AGENT_LIMIT_S, f"rc={rc} after {took:.1f} s {err.strip()[:300]}\n{out}")
        has_lines(report, out, ("  Scheduled runs: yes", "  Requested runs: cannot tell: the check ran out of time"))
    finally:
        server.stop()


def main():
    report = Report()
    server = None
    try:
        set_up(report)
        server = CentralServer()
        # The service polls meanwhile: no request, so nothing is launched.
        server.answer({"TestaConexao": {"return": "OK"}, "BuscaSolic": {"return": ""}})
        report.check("central server started", server.start())
        start_service(report)
        copy_elsewhere(report)
        formatted_company(report)
        blank_company_server_down(report, server)
        hanging_imports(report)
        report.begin("stop")
        wine("sc", "stop", SERVICE)
        report.check("stopped", wait_state(STOPPED, 30), str(state()))
        report.check("nothing launched", not launches("ok SERVICO") and not launches("ok SERVICO KELVO"),
                     str(launches("ok SERVICO") + launches("ok SERVICO KELVO")))
    except Exception as e:  # a broken step is a failure, and the clean-up still runs
        report.check("cases ran to their end", False, repr(e))
    finally:
        end_wine(report, server)
    failed = report.write("status-checks")
    print(f"== status checks: {len(report.cases) - failed} passed, {failed} failed, {report.elapsed():.0f} s",
          flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
