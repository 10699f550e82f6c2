"""doc/batch-example.sh against the simulated sensor: a sensor commissioned,
and the steps that fail with what they say."""

import os
import subprocess

import clirun
from clirun import SimRig

SCRIPT_TIMEOUT = 120


def commission(sim, *args):
    """Runs the script on the simulator's pty at 9600 baud, with the built hygrobench-cli."""
    return subprocess.run(["sh", os.environ["HYGROBENCH_BATCH_EXAMPLE"], sim.link, "9600", *args],
                          capture_output=True, text=True, timeout=SCRIPT_TIMEOUT)


class BatchExampleTest(SimRig):
    def commission(self, *args):
        return commission(self.sim, *args)

    def test_commissions_a_sensor(self):
        # (row, the sensor's address, address given, what the script prints, the sensor afterwards)
        printed = ("before: 25.62 °C  45.50 %\nsent: temperature calibration -0.80 °C (-80) to sensor 12\n"
                   "sent: humidity calibration 2.00 %RH (200) to sensor 12\nafter: 24.82 °C  47.50 %\n"
                   "sensor 12: 24.82 °C  47.50 %\n")
        cases = [
            ("new address", 1, "12", printed, 12),
            ("already at its address", 12, "12", printed, 12),
        ]
        for name, start, address, printed, final in cases:
            with self.subTest(row=name):
                self.reset_sim()
                self.sim.command(f"set address {start}")
                done = self.commission(address, "-0.8", "2")
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, printed, ""))
                stats = self.sim.command("stats")
                self.assertEqual((stats["address"], stats["cal_temp"], stats["cal_hum"]), (final, -80, 200))

    def test_failed_steps(self):
        # (row, simulator command, arguments, status, stderr)
        cases = [
            ("no sensor answers", "fault silent", ("12", "-0.8", "2"), 4,
             ["no reply", "address read: no answer: is the sensor plugged in and powered, at 9600 baud?"]),
            ("garbled answers", "fault bad-crc", ("12", "-0.8", "2"), 5,
             ["CRC error", "address read: a garbled or refused answer: several sensors answered, or check the wiring"]),
            ("a faulty sensor", "fault error-reading", ("1", "-0.8", "2"), 6,
             ["error reading (65535): the sensor reports a fault"] * 2
             + ["calibration: the sensor reports a fault (error reading): replace it"]),
            ("an address out of range", None, ("36", "-0.8", "2"), 2,
             ["hygrobench-cli: --to takes a whole number from 1 to 35.", "Try 'hygrobench-cli --help'.",
              "address change 1 -> 36: refused (see the message above)"]),
            ("a calibration that is no number", None, ("1", "x", "200"), 2,
             ["hygrobench-cli: --temp is a calibration from -327.68 to 327.67 °C.",
              "Try 'hygrobench-cli --help'.", "calibration: refused (see the message above)"]),
        ]
        for name, command, args, status, said in cases:
            with self.subTest(row=name):
                self.reset_sim()
                if command:
                    self.sim.command(command)
                done = self.commission(*args)
                self.settle()
                self.assertEqual((done.returncode, done.stderr.splitlines()), (status, said))
                self.assertNotRegex(done.stdout, r"(?m)^sensor ")  # no reading at the end


class SeveralSensorsTest(SimRig):
    """Two sensors on the line where one is expected: their answers collide."""

    SIM_ARGS = ("--no-drift", "--address", "1,2", "--temp", "25.62", "--hum", "45.5")

    def test_collided_answers_said(self):
        done = commission(self.sim, "12", "-0.8", "2")
        self.settle()
        self.assertEqual((done.returncode, done.stdout, done.stderr.splitlines()),
                         (5, "", ["CRC error", "address read: a garbled or refused answer: several sensors answered, "
                                               "or check the wiring"]))
        sensors = self.sim.command("stats")["sensors"]
        self.assertEqual([(s["address"], s["cal_temp"]) for s in sensors], [(1, 0), (2, 0)])


if __name__ == "__main__":
    clirun.main("HYGROBENCH_BATCH_EXAMPLE")
