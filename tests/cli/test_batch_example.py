"""doc/batch-example.sh against the simulated sensor: a sensor commissioned,
and the steps that fail with what they say."""

import os
import subprocess

import clirun
from clirun import SimRig

SCRIPT_TIMEOUT = 120


class BatchExampleTest(SimRig):
    def commission(self, *args):
        """Runs the script on the simulator's pty, with the built hygrobench-cli."""
        return subprocess.run(["sh", os.environ["HYGROBENCH_BATCH_EXAMPLE"], self.sim.link, *args],
                              capture_output=True, text=True, timeout=SCRIPT_TIMEOUT)

    def test_commissions_a_sensor(self):
        # (row, the sensor's address, address given, what the script prints, the sensor afterwards)
        cases = [
            ("new address", 1, "12", "sensor 12: 24.82 °C  47.50 %\n", 12),
            ("already at its address", 12, "12", "sensor 12: 24.82 °C  47.50 %\n", 12),
        ]
        for name, start, address, printed, final in cases:
            with self.subTest(row=name):
                self.reset_sim()
                self.sim.command(f"set address {start}")
                done = self.commission(address, "-80", "200")
                self.assertEqual((done.returncode, done.stdout, done.stderr), (0, printed, ""))
                stats = self.sim.command("stats")
                self.assertEqual((stats["address"], stats["cal_temp"], stats["cal_hum"]), (final, -80, 200))

    def test_failed_steps(self):
        # (row, simulator command, arguments, status, stderr)
        cases = [
            ("no sensor answers", "fault silent", ("12", "-80", "200"), 4,
             ["no reply", "address read: no answer: is the sensor plugged in and powered?"]),
            ("garbled answers", "fault bad-crc", ("12", "-80", "200"), 5,
             ["CRC error", "address read: a garbled or refused answer: check the wiring"]),
            ("a faulty sensor", "fault error-reading", ("1", "-80", "200"), 6,
             ["error reading (65535): the sensor reports a fault",
              "reading at address 1: the sensor reports a fault (error reading): replace it"]),
            ("an address out of range", None, ("36", "-80", "200"), 2,
             ["hygrobench-cli: --to takes a whole number from 1 to 35.", "Try 'hygrobench-cli --help'.",
              "address change 1 -> 36: refused (see the message above)"]),
            ("a calibration that is no number", None, ("1", "x", "200"), 2,
             ["hygrobench-cli: --temp is a calibration from -32768 to 32767 hundredths.",
              "Try 'hygrobench-cli --help'.", "calibration: refused (see the message above)"]),
        ]
        for name, command, args, status, said in cases:
            with self.subTest(row=name):
                self.reset_sim()
                if command:
                    self.sim.command(command)
                done = self.commission(*args)
                self.settle()
                self.assertEqual((done.returncode, done.stdout, done.stderr.splitlines()), (status, "", said))


if __name__ == "__main__":
    clirun.main("HYGROBENCH_BATCH_EXAMPLE")
