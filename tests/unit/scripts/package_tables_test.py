#!/usr/bin/env python3
"""The package's tables, where Wine cannot show the behaviour: its msiexec
does not replay rollback, so what a failed install undoes is read from the
sequence and the action types instead. Built by packaging/build_msi.sh around
stand-in files, so it needs wixl and msitools but no Windows build."""
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
ROLLBACK, IN_SCRIPT, NO_IMPERSONATE, CONTINUE = 0x100, 0x400, 0x800, 0x40


def table(msi, name):
    out = subprocess.run(["msiinfo", "export", str(msi), name], capture_output=True, text=True, check=True).stdout
    rows = [line.split("\t") for line in out.splitlines()[3:]]
    return {row[0]: row[1:] for row in rows}


@unittest.skipUnless(shutil.which("wixl") and shutil.which("msibuild"), "wixl and msitools are not installed")
class PackageTables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        folder = Path(cls.dir.name)
        for name in ("SrvBackupVostrani.exe", "TavSrvBackupSetup.dll"):
            (folder / name).write_bytes(b"stand-in")
        cls.msi = folder / "t.msi"
        subprocess.run(["sh", str(ROOT / "packaging" / "build_msi.sh"), str(folder), "1.0.0", str(cls.msi)],
                       check=True, capture_output=True)
        cls.actions = {name: int(row[0]) for name, row in table(cls.msi, "CustomAction").items()}
        cls.sequence = {name: (row[0], int(row[1])) for name, row in table(cls.msi, "InstallExecuteSequence").items()}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def at(self, action):
        return self.sequence[action][1]

    def test_rollback_removes_only_a_registration_this_install_made(self):
        # A rollback action joins the script where it stands: after the
        # registration, it is there only once "/INSTALL" has succeeded.
        self.assertTrue(self.actions["UnregisterServiceOnRollback"] & ROLLBACK)
        self.assertGreater(self.at("UnregisterServiceOnRollback"), self.at("RegisterService"))
        self.assertLess(self.at("UnregisterServiceOnRollback"), self.at("WriteRegistryValues"))
        # A takeover's rollback puts the registration found back instead.
        self.assertIn("NOT TAKEOVER", self.sequence["UnregisterServiceOnRollback"][0])

    def test_a_registration_taken_over_is_restored_by_the_rollback(self):
        restore, take_over = self.actions["RestoreRegistration"], self.actions["TakeOver"]
        self.assertEqual(restore & (ROLLBACK | IN_SCRIPT | NO_IMPERSONATE | CONTINUE),
                         ROLLBACK | IN_SCRIPT | NO_IMPERSONATE | CONTINUE)
        self.assertEqual(take_over & (ROLLBACK | IN_SCRIPT | NO_IMPERSONATE | CONTINUE), IN_SCRIPT | NO_IMPERSONATE)
        self.assertLess(self.at("StopServices"), self.at("RestoreRegistration"))
        self.assertLess(self.at("RestoreRegistration"), self.at("TakeOver"))
        self.assertLess(self.at("TakeOver"), self.at("InstallFiles"))
        # Not for an upgrade: the older product's removal takes its own service.
        for action in ("RestoreRegistration", "TakeOver", "SetRestoreRegistration"):
            self.assertIn("NOT WIX_UPGRADE_DETECTED", self.sequence[action][0], action)

    def test_the_property_is_checked_and_the_folder_found_before_anything_changes(self):
        for action in ("CheckServidorBackup", "KeepServidorBackup", "FindRegistration", "SetRestoreRegistration"):
            self.assertLess(self.at(action), self.at("CostFinalize"), action)
            self.assertFalse(self.actions[action] & IN_SCRIPT, action)
        self.assertLess(self.at("CheckServidorBackup"), self.at("KeepServidorBackup"),
                        "the machine's own value is kept, not checked")


if __name__ == "__main__":
    unittest.main()
