"""--help of the program and of each command, and the man page that documents
every option they list."""

import json
import os
import re
import shutil
import subprocess
import sys
import unittest

import clirun
from clirun import run

COMMANDS = ["read", "poll", "check", "address", "set-address", "calibrate", "ports", "scan"]
MEASUREMENT = {"addr", "function", "start", "registers", "temp-offset", "hum-offset"}
# Options that --help lists for each command beyond the common ones.
OWN_OPTIONS = {
    "read": MEASUREMENT,
    "poll": MEASUREMENT | {"period", "count"},
    "check": MEASUREMENT | {"period", "count", "temp", "hum", "tolerance"},
    "address": set(),
    "set-address": {"from", "to"},
    "calibrate": {"addr", "temp", "hum"},
    "ports": set(),
    "scan": {"rates", "addr", "all"},
}
LINE = {"port", "rate", "parity", "stop-bits", "timeout", "retries", "echo", "verbose"}
COMMON = {"help", "help-all", "version", "format"}


def listed_options(help_text):
    return set(re.findall(r"^\s+(?:-\w, )?--([\w-]+)", help_text, re.MULTILINE))


class HelpTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.environ["HYGROBENCH_MAN_PAGE"]) as f:
            cls.man = f.read()

    def test_program_help_lists_the_commands(self):
        result = run("--help")
        self.assertEqual(result.status, 0, result)
        self.assertTrue(result.out.startswith("Usage: hygrobench-cli [options] COMMAND\n"), result.out)
        for command in COMMANDS:
            self.assertRegex(result.out, rf"\n  {command} +\S")
        # Only the options every command that talks to a sensor takes.
        self.assertEqual(listed_options(result.out), COMMON | LINE)

    def test_each_command_has_its_options(self):
        for command in COMMANDS:
            with self.subTest(command=command):
                result = run(command, "--help")
                self.assertEqual(result.status, 0, result)
                self.assertIn(f"hygrobench-cli [options] {command}", result.out)
                line = set() if command == "ports" else LINE - {"retries"} if command == "scan" else LINE
                self.assertEqual(listed_options(result.out), COMMON | line | OWN_OPTIONS[command])

    def test_man_page_documents_every_command_and_option(self):
        for command in COMMANDS:
            self.assertIn(f"\n.B {command}\n", self.man)
        for option in COMMON.union(LINE, *OWN_OPTIONS.values()) - {"help-all"}:
            self.assertIn("\\-\\-" + option.replace("-", "\\-"), self.man, option)

    @unittest.skipIf(shutil.which("groff") is None, "groff is not installed")
    def test_man_page_renders_without_warnings(self):
        rendered = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8",
                                   os.environ["HYGROBENCH_MAN_PAGE"]],
                                  capture_output=True, text=True)
        self.assertEqual((rendered.returncode, rendered.stderr), (0, ""))

    def test_version(self):
        for option in ("--version", "-V"):
            result = run("read", option, "--bogus")
            self.assertEqual((result.status, result.out),
                             (0, f"hygrobench-cli {os.environ['HYGROBENCH_VERSION']}\n"))

    def test_ports(self):
        """The machine's serial ports in each format; ports opens none, so it
        takes no option of the line."""
        text = run("ports")
        csv_out = run("ports", "--format", "csv")
        json_out = run("ports", "-f", "json")
        self.assertEqual((text.status, csv_out.status, json_out.status), (0, 0, 0))
        lines = csv_out.out.splitlines()
        self.assertEqual(lines[0], "name,device,description,manufacturer,serial_number,vendor_id,product_id")
        ports = [json.loads(line) for line in json_out.out.splitlines()]
        self.assertEqual(len(ports), len(lines) - 1)
        self.assertEqual(len(text.out.splitlines()), len(ports))
        for port in ports:
            self.assertTrue(port["device"], port)
        refused = run("ports", "--port", "/dev/null")
        self.assertEqual((refused.status, refused.err.splitlines()[0]),
                         (2, "hygrobench-cli: Unknown option 'port'."))

    def test_help_that_cannot_be_written(self):
        with open("/dev/full", "w") as full:
            result = run("--help", stdout=full)
        self.assertEqual((result.status, result.err),
                         (9, "hygrobench-cli: cannot write the results: No space left on device\n"))


if __name__ == "__main__":
    clirun.harness.need("HYGROBENCH_CLI", "HYGROBENCH_MAN_PAGE")
    if not os.environ.get("HYGROBENCH_VERSION"):
        print("SKIP: HYGROBENCH_VERSION is not set")
        sys.exit(clirun.harness.SKIP)
    unittest.main(verbosity=2)
