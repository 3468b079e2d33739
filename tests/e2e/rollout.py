#!/usr/bin/env python3
"""A fleet rollout under Wine, with the real package around the test build's
executable (packaging/build_msi.sh, as the release makes it):

- a machine set up by hand from "C:\\TAV Antigo" (backup program, backup.ini,
  schedule for this hour, service running): msiexec /i /qn takes it over in
  that folder, the service runs and launches the hour; msiexec /x /qn of the
  running service removes it and the executable, and keeps the rest;
- SERVIDORBACKUP given as a URL or as "..::": not 0, the service's own message
  in the verbose log, nothing left; as a host: 0; a repair without it keeps it;
- group policy: its hours and its "ServidorBackup" win over the local ones,
  "/STATUS" marks them, and the local ones are back once policy is gone;
- "/UNINSTALL" of a running service stops it first (exit 0);
- an INSTALLDIR without the backup program installs, with a warning in the log;
- last, a registration that will not stop (a hanging program under the
  service's name): the takeover fails with 1603 and leaves it registered
  and running; "/UNINSTALL" then ends with 1053 and says it still runs.
Results go to build/e2e-results/rollout.xml.
"""
import os
import shutil
import subprocess
import sys
import time

from harness import *  # noqa: F401,F403 (the shared run of the service under Wine)

OLD_WIN = "C:\\TAV Antigo"
OLD_DIR = PREFIX / "drive_c" / "TAV Antigo"
PACKAGE = WORK / "package"
POLICY = "HKLM\\Software\\Policies\\TAV\\Backup"
# A second stand-in central server, the one policy names.
POLICY_HOST = HOST[:HOST.rfind(".") + 1] + str(int(HOST.rsplit(".", 1)[1]) + 1)


def is_code(rc, code):
    """Wine hands Linux the exit code cut to 8 bits."""
    return rc in (code, code % 256)


def host_run(args, timeout=120):
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


def build_package(report):
    report.begin("the package, around the test build's executable")
    PACKAGE.mkdir(parents=True)
    shutil.copy(BUILD / "app" / EXE_NAME, PACKAGE / EXE_NAME)
    shutil.copy(BUILD / "packaging" / "TavSrvBackupSetup.dll", PACKAGE / "TavSrvBackupSetup.dll")
    msi = PACKAGE / "TavSrvBackup-1.0.0.msi"
    rc, out = host_run(["sh", str(ROOT / "packaging" / "build_msi.sh"), str(PACKAGE), "1.0.0", str(msi)])
    report.check("built", rc == 0, out[-500:])
    return msi


def msiexec(log, *args):
    """msiexec's exit code and its verbose log."""
    path = WORK / f"msiexec-{log}.log"
    rc = wine("msiexec", *args, "/l*v", win_path(path), timeout=300)[0]
    data = path.read_bytes() if path.exists() else b""
    # Wine writes it in UTF-8; Windows in UTF-16 with a byte-order mark.
    text = data.decode("utf-16", "replace") if data.startswith(b"\xff\xfe") else data.decode("utf-8", "replace")
    return rc, text


def registered_binary():
    return probe_values("config", SERVICE).get("binary")


def gone():
    return probe_values("config", SERVICE).get("error") == "1060"


def launches_in(folder, argument="ok SERVICO"):
    calls = folder / "backup_vostrani.exe.calls"
    lines = calls.read_text(errors="replace").splitlines() if calls.exists() else []
    return [line for line in lines if line.startswith(f"args={argument}|")]


def hours_now():
    return {time.localtime().tm_hour, (time.localtime().tm_hour + 1) % 24}


def local_value(name):
    _, out, _ = wine("reg", "query", KEY, "/v", name, "/reg:32")
    return " ".join(out.split())


def takeover(report, msi):
    report.begin("a registration made by hand from C:\\TAV Antigo, running, is taken over")
    OLD_DIR.mkdir(parents=True)
    shutil.copy(BUILD / "app" / EXE_NAME, OLD_DIR / EXE_NAME)
    shutil.copy(BUILD / "tests" / "fixtures" / "record_start.exe", OLD_DIR / "backup_vostrani.exe")
    (OLD_DIR / "backup.ini").write_text(f"[EMPRESA]\r\nCNPJ={COMPANY}\r\n")
    report.check("schedule written", reg_import(all_settings(hours_now())))
    rc, _, err = wine(OLD_WIN + "\\" + EXE_NAME, "/INSTALL", "/SILENT")
    report.check("/INSTALL by hand", rc == 0, err)
    wine("sc", "start", SERVICE)
    report.check("the hand-made service runs", wait_state(RUNNING, 30), state())
    report.check("and launches the hour", wait_for(lambda: launches_in(OLD_DIR), 40), launches_in(OLD_DIR))
    launched = len(launches_in(OLD_DIR))
    _, old_pid = state()

    rc, log = msiexec("takeover", "/i", win_path(msi), "/qn")
    report.check("msiexec /i /qn ends with 0", rc == 0, f"rc={rc}")
    report.check("its log says it took the registration over", "the package takes it over" in log, log[-800:])
    report.check("one service, pointing at the package's executable in that folder",
                 registered_binary() == f'"{OLD_WIN}\\{EXE_NAME}"', registered_binary())
    report.check("nothing installed into the default folder", not (APP / EXE_NAME).exists())
    report.check("it runs, in a new process", wait_for(lambda: state()[0] == RUNNING and state()[1] != old_pid, 30),
                 state())
    report.check("a scheduled launch after the package ran",
                 wait_for(lambda: len(launches_in(OLD_DIR)) > launched, 40), launches_in(OLD_DIR))
    report.check("ServidorBackup untouched", f"REG_SZ {HOST}" in local_value("ServidorBackup"),
                 local_value("ServidorBackup"))

    report.begin("msiexec /x /qn of the running service")
    report.check("it runs", state()[0] == RUNNING, state())
    rc, _ = msiexec("takeover-remove", "/x", win_path(msi), "/qn")
    report.check("ends with 0", rc == 0, f"rc={rc}")
    report.check("the service is gone", wait_for(gone, 10), probe_values("config", SERVICE))
    report.check("the executable is gone", not (OLD_DIR / EXE_NAME).exists())
    left = sorted(p.name for p in OLD_DIR.iterdir())
    report.check("the backup program, backup.ini and the run log stay",
                 {"backup_vostrani.exe", "backup.ini", "LOGSrvBackup.ini"} <= set(left), left)
    report.check("no service process left", wait_for(lambda: not service_processes(), 20), service_processes())


def refused_property(report, msi):
    for value in ("http://server:5660/x", "..::"):
        report.begin(f"SERVIDORBACKUP={value}")
        wine("reg", "delete", KEY, "/v", "ServidorBackup", "/f", "/reg:32")
        rc, log = msiexec("refused", "/i", win_path(msi), "/qn", f"SERVIDORBACKUP={value}")
        report.check("not 0", rc not in (0, None), f"rc={rc}")
        report.check("the verbose log carries the service's own message",
                     f"Invalid 'ServidorBackup': \"{value}\"" in log, log[-1500:])
        report.check("no service", gone(), probe_values("config", SERVICE))
        report.check("no value", "ServidorBackup" not in local_value("ServidorBackup"), local_value("ServidorBackup"))
        report.check("no executable", not (APP / EXE_NAME).exists())


def accepted_property_and_repair(report, msi):
    report.begin(f"SERVIDORBACKUP={HOST}, then a repair without it")
    rc, _ = msiexec("host", "/i", win_path(msi), "/qn", f"SERVIDORBACKUP={HOST}")
    report.check("0", rc == 0, f"rc={rc}")
    report.check("written", f"REG_SZ {HOST}" in local_value("ServidorBackup"), local_value("ServidorBackup"))
    report.check("registered in the default folder", registered_binary() == f'"{EXE_WIN}"', registered_binary())
    rc, log = msiexec("repair", "/i", win_path(msi), "/qn", "REINSTALL=ALL", "REINSTALLMODE=vamus")
    report.check("the repair ends with 0", rc == 0, f"rc={rc}")
    report.check("and keeps the value", f"REG_SZ {HOST}" in local_value("ServidorBackup"),
                 local_value("ServidorBackup"))


def status_text():
    _, out, err = wine(EXE_WIN, "/STATUS", timeout=90)
    return out + err


def policy(report):
    report.begin("group policy overrides the local settings")
    shutil.copy(BUILD / "tests" / "fixtures" / "record_start.exe", APP / "backup_vostrani.exe")
    (APP / "backup.ini").write_text(f"[EMPRESA]\r\nCNPJ={COMPANY}\r\n")
    report.check("local schedule for this hour", reg_import(all_settings(hours_now())))
    second = PolicyServer()
    report.check("the policy's server started", second.start(), POLICY_HOST)
    hour = f"{time.localtime().tm_hour:02d}:00"
    ok = all(wine("reg", "add", POLICY + "\\Horarios", "/v", f"{h:02d}:00", "/t", "REG_DWORD", "/d", "0", "/f",
                  "/reg:64")[0] == 0 for h in hours_now())
    ok &= wine("reg", "add", POLICY, "/v", "ServidorBackup", "/t", "REG_SZ", "/d", POLICY_HOST, "/f", "/reg:64")[0] == 0
    report.check("policy written (native view): this hour and the next off, another server", ok)
    # Policy is read at the next start.
    wine("sc", "stop", SERVICE)
    report.check("stopped", wait_state(STOPPED, 30), state())
    status = status_text()
    report.check("/STATUS marks what came from policy",
                 "Set by policy: ServidorBackup" in status and hour in status.split("Set by policy:")[-1], status)
    report.check("/STATUS calls the policy's server", bool(second.requests()), status[-600:])
    before = len(launches_in(APP))
    wine("sc", "start", SERVICE)
    report.check("the service runs", wait_state(RUNNING, 30), state())
    report.check("no scheduled launch in the hour policy turned off",
                 not wait_for(lambda: len(launches_in(APP)) > before, 25), launches_in(APP))

    report.begin("policy removed: the local value at the next start")
    wine("reg", "delete", POLICY, "/f", "/reg:64")
    wine("sc", "stop", SERVICE)
    report.check("stopped", wait_state(STOPPED, 30), state())
    wine("sc", "start", SERVICE)
    report.check("the local hour launches", wait_for(lambda: len(launches_in(APP)) > before, 40), launches_in(APP))
    second.stop()


def uninstall_running(report, msi):
    report.begin('"/UNINSTALL" of a running service')
    report.check("it runs", state()[0] == RUNNING, state())
    rc, _, err = wine(EXE_WIN, "/UNINSTALL", "/SILENT", timeout=90)
    report.check("exit code 0", rc == 0, f"rc={rc} {err}")
    report.check("removed", gone(), probe_values("config", SERVICE))
    report.check("stopped: no service process left", wait_for(lambda: not service_processes(), 20),
                 service_processes())
    rc, _ = msiexec("remove", "/x", win_path(msi), "/qn")
    report.check("the package is removed too (0)", rc == 0, f"rc={rc}")


def given_folder(report, msi):
    report.begin("INSTALLDIR without the backup program: installed, with a warning")
    rc, log = msiexec("elsewhere", "/i", win_path(msi), "/qn", "INSTALLDIR=C:\\Elsewhere\\")
    report.check("0", rc == 0, f"rc={rc}")
    warning = "Warning: INSTALLDIR C:\\Elsewhere\\ holds no backup_vostrani.exe"
    report.check("the log warns", warning in log, log[-1500:])
    report.check("registered there", registered_binary() == f"C:\\Elsewhere\\{EXE_NAME}", registered_binary())
    rc, _ = msiexec("elsewhere-remove", "/x", win_path(msi), "/qn")
    report.check("removed (0)", rc == 0 and wait_for(gone, 10), f"rc={rc}")


def stubborn(report, msi):
    report.begin("a registration that will not stop: the takeover fails and leaves it running")
    hanging = PREFIX / "drive_c" / "Hanging"
    hanging.mkdir()
    shutil.copy(BUILD / "tests" / "fixtures" / "service_probe.exe", hanging / "service_probe.exe")
    command = f'C:\\Hanging\\service_probe.exe stubborn {SERVICE}'
    wine("sc", "create", SERVICE, "binPath=", command, "start=", "auto")
    wine("sc", "start", SERVICE)
    report.check("it runs", wait_state(RUNNING, 30), state())
    began = time.monotonic()
    rc, log = msiexec("stubborn", "/i", win_path(msi), "/qn")
    report.check(f"1603 after {time.monotonic() - began:.0f} s", is_code(rc, 1603), f"rc={rc}")
    report.check("the log says it did not stop", "did not stop within 30 seconds" in log, log[-1500:])
    report.check("the old registration is left", registered_binary() == command, registered_binary())
    report.check("and it still runs", state()[0] != STOPPED, state())

    report.begin('"/UNINSTALL" of a service that will not stop')
    shutil.copy(BUILD / "app" / EXE_NAME, APP / EXE_NAME)
    rc, _, err = wine(EXE_WIN, "/UNINSTALL", "/SILENT", timeout=90)
    report.check("exit code 1053", is_code(rc, 1053), f"rc={rc}")
    report.check("the text says it still runs", "still runs" in err, err)


class PolicyServer(CentralServer):
    def __init__(self):
        self.script = WORK / "policy-answers.json"
        self.log = WORK / "policy-requests.log"
        self.process = None
        self.answer({})

    def start(self):
        self.output = open(WORK / "policy-server.out", "w")
        self.process = subprocess.Popen(
            [sys.executable, str(Path(__file__).with_name(self.PROGRAM)), "--host", POLICY_HOST, "--port", "5660",
             self.SCRIPT_OPTION, str(self.script), "--log", str(self.log)], stdout=self.output,
            stderr=subprocess.STDOUT)
        return wait_for(lambda: "listening" in (WORK / "policy-server.out").read_text(), 20)


def main():
    only = os.environ.get("TAV_ROLLOUT_ONLY", "")  # one part, while working on it
    report = Report()
    server = None
    try:
        set_up(report)
        (APP / EXE_NAME).unlink()  # the package brings it
        (APP / "backup_vostrani.exe").unlink()
        msi = build_package(report)
        server = CentralServer()
        report.check("server started", server.start())
        if only in ("", "takeover"):
            takeover(report, msi)
        if only in ("", "package"):
            refused_property(report, msi)
            accepted_property_and_repair(report, msi)
            policy(report)
            uninstall_running(report, msi)
            given_folder(report, msi)
        if only in ("", "stubborn"):
            stubborn(report, msi)
    finally:
        end_wine(report, server)
    failed = report.write("rollout")
    print(f"== rollout: {len(report.cases) - failed} passed, {failed} failed, {report.elapsed():.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
