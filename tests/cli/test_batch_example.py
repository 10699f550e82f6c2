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
             ["无应答", "address read: no answer: is the sensor plugged in and powered?"]),
            ("garbled answers", "fault bad-crc", ("12", "-80", "200"), 5,
             ["CRC错误", "address read: a garbled or refused answer: check the wiring"]),
            ("an address the window refuses", None, ("36", "-80", "200"), 2,
             ["请指定正确的设备地址，正确值范围为1-35!", "address change 1 -> 36: refused (see the message above)"]),
            ("a calibration the window refuses", None, ("1", "x", "200"), 2,
             ["你输入的值有误!", "calibration: refused (see the message above)"]),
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
