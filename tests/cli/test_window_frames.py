"""The command line and the window, given the same inputs, put the same frames
on the line and show the same request and reply bytes: each against a
simulated sensor of its own. (The command line takes whole numbers only, so
the window's fractions have no row here.)"""

import os
import shutil
import tempfile
import unittest

import clirun
from clirun import Sim, run
from harness import App, stop_checked, wait_for

# (row, window fields, button, command line, which of its exchanges is the
# window's: set-address asks the new address first, calibrate reads first;
# the window's calibration goes to 250, as does this command line's here)
ROWS = [
    ("query", {}, "comDoOnce", ["read"], 0),
    ("input register 1 alone", {"txtFunID": "4", "txtStartID": "1", "txtDataLength": "1"}, "comDoOnce",
     ["read", "--function", "4", "--start", "1", "--registers", "1"], 0),
    ("address read", {}, "cmdReadAdd", ["address"], 0),
    ("address change", {"txtSetID_0": "1", "txtSetID_1": "9"}, "cmdChangeID",
     ["set-address", "--from", "1", "--to", "9", "--timeout", "200"], 1),
    ("temperature calibration", {"txtsetValue_0": "-80"}, "cmdSet_0", ["calibrate", "-a", "250", "--temp", "-0.8"], 1),
    ("humidity calibration, a half rounded to even", {"txtsetValue_1": "12.5"}, "cmdSet_1",
     ["calibrate", "-a", "250", "--hum", "0.125"], 1),
    ("calibration of -1000", {"txtsetValue_0": "-1000"}, "cmdSet_0", ["calibrate", "-a", "250", "--temp", "-10"], 1),
]
DEFAULTS = {"txtStationID": "1", "txtFunID": "3", "txtStartID": "0", "txtDataLength": "2"}
SIM_ARGS = ("--no-drift", "--temp", "25.62", "--hum", "45.5")


class WindowFramesTest(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-cli-window-")
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.window_sim = Sim(self.workdir, *SIM_ARGS)
        self.addCleanup(self.window_sim.stop)
        os.makedirs(os.path.join(self.workdir, "cli"))
        self.cli_sim = Sim(os.path.join(self.workdir, "cli"), *SIM_ARGS)
        self.addCleanup(self.cli_sim.stop)
        self.app = App(self.workdir, self.window_sim.link)
        self.addCleanup(stop_checked, self, self.app)

    def window_exchange(self, fields, button):
        """Types the fields, clicks, and returns the frame received and the
        window's request and reply texts."""
        app, sim = self.app, self.window_sim
        for name, text in fields.items():
            app.set(name, text)
        answers = len(sim.events("tx"))
        self.assertFalse(app.click(button), app.message())
        wait_for(lambda: len(sim.events("tx")) > answers, what=f"the answer to {button}")
        app.wait_text("txtState", " " + sim.events("tx")[-1]["hex"])
        return sim.events("rx")[-1]["hex"], app.get("txtCommand").strip(), app.get("txtState").strip()

    def cli_exchange(self, args, which):
        """Exchange `which` of the command: what the simulator received, and
        the request and reply as --verbose prints them (the reply's result
        after it)."""
        before = len(self.cli_sim.events("rx"))
        result = run(*args, "--port", self.cli_sim.link, "--verbose")
        self.assertEqual(result.status, 0, result)
        shown = result.err.splitlines()
        request = [line[2:] for line in shown if line.startswith("> ")]
        reply = [line[2:].removesuffix(" (correct)") for line in shown if line.startswith("< ")]
        return self.cli_sim.events("rx")[before + which]["hex"], request[which], reply[which]

    def test_same_frames_as_the_window(self):
        for name, fields, button, args, which in ROWS:
            with self.subTest(row=name):
                for sim in (self.window_sim, self.cli_sim):
                    sim.command("set address 1")
                window = self.window_exchange(dict(DEFAULTS, **fields), button)
                self.assertEqual(self.cli_exchange(args, which), window)


if __name__ == "__main__":
    clirun.main("HYGROBENCH_EXE", "HYGROBENCH_PROBE")
