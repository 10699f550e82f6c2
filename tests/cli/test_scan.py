"""hygrobench-cli scan against three simulated sensors (addresses 1, 7, 12)
that hear only at 9600 baud: what answers in each format, a scan that finds
nothing, a scan stopped by a signal, and the options it refuses; against a
lone sensor at 14400 baud, found by the address read from the rate given
first; against two sensors behind socat taking one connection, answering at
once or 90 ms late; through pymodbus's Modbus TCP server as a gateway
(mbtcp://) with three units."""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

import clirun
from clirun import SimRig, frame, records, run


class ScanTest(SimRig):
    SIM_ARGS = ("--no-drift", "--address", "1,7,12", "--check-rate", "--baud", "9600", "--temp", "25",
                "--hum", "45")

    def settle(self):
        """Until the simulator has taken no frame for 0.3 s (frames at
        another rate are counted, not answered)."""
        last = None
        while True:
            rx = self.sim.command("stats")["rx"]
            if rx == last:
                return
            last = rx
            time.sleep(0.3)

    def scan(self, *args):
        self.settle()
        return run("scan", "--port", self.sim.link, *args)

    def test_sensors_found_in_each_format(self):
        for fmt in ("text", "csv", "json"):
            with self.subTest(format=fmt):
                before = len(self.sim.events("rx"))
                result = self.scan("--rates", "4800,9600", "--addr", "1-13", "--format", fmt, "--rate", "4800",
                                     "--all")
                self.assertEqual(result.status, 0, result)
                # A line a rate on stderr, none a probe.
                notes = result.err.splitlines()
                self.assertEqual(len(notes), 3, result.err)
                self.assertTrue(notes[0].startswith("scanning at 4800 baud: addresses 13 (101 ms a probe)"), notes)
                self.assertTrue(notes[1].startswith("scanning at 9600 baud: addresses 13 (76 ms a probe)"), notes)
                self.assertEqual(notes[2], "scan done: 3 answers")
                if fmt == "text":
                    lines = result.out.splitlines()
                    self.assertEqual(len(lines), 3, result.out)
                    for line, (address, temp) in zip(lines, ((1, "25.00"), (7, "26.00"), (12, "27.00"))):
                        self.assertRegex(line, rf"^9600 baud  address {address}  {temp} °C  \d+\.\d{{3}} ms$")
                else:
                    if fmt == "csv":
                        self.assertTrue(result.out.startswith(
                            "rate,address,probe,result,exception_code,register0,temperature,round_trip_ms\n"))
                        got = records("csv", result.out)
                        for r in got:
                            r["rate"], r["register0"] = int(r["rate"]), int(r["register0"])
                    else:
                        got = [json.loads(line) for line in result.out.splitlines()]
                        # Numbers as numbers, null for none.
                        self.assertIsInstance(got[0]["round_trip_ms"], float)
                    self.assertEqual([(r["rate"], r["address"], r["probe"], r["result"], r["exception_code"],
                                       r["register0"], r["temperature"]) for r in got],
                                     [(9600, a, "register-read", "correct", None, v, v / 100)
                                      for a, v in ((1, 2500), (7, 2600), (12, 2700))])
                    self.assertTrue(all(r["round_trip_ms"] > 0 for r in got))
                # At each rate the address read first, then the addresses in order;
                # only the ones at 9600 were heard (the three answers to 250 garbled).
                sent = self.sim.events("rx")[before:]
                reads = [frame(f"{a:02X} 03 00 00 00 01") for a in range(1, 14)]
                self.assertEqual([(e["rate"], e["hex"]) for e in sent],
                                 [(rate, h) for rate in (4800, 9600) for h in [sent[0]["hex"]] + reads])
                self.assertEqual([e["heard"] for e in sent], [False] * 14 + [True] * 14)
                self.assertEqual(bytes.fromhex(sent[0]["hex"])[:2], b"\xfa\x25")

    def test_nothing_found(self):
        for fmt, out in (("text", ""), ("csv", "rate,address,probe,result,exception_code,register0,temperature,"
                                              "round_trip_ms\n"), ("json", "")):
            with self.subTest(format=fmt):
                result = self.scan("--rates", "19200", "--addr", "2-4", "--format", fmt)
                self.assertEqual((result.status, result.out), (4, out), result)
                self.assertEqual(result.err.splitlines()[-1], "scan done: 0 answers")
        # Sensors that hear the rate but sit at none of the addresses.
        result = self.scan("--rates", "9600", "--addr", "2-4,100")
        self.assertEqual((result.status, result.out), (4, ""), result)

    def test_signals_stop_the_scan(self):
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                self.settle()
                before = len(self.sim.events("rx"))
                proc = subprocess.Popen([os.environ["HYGROBENCH_CLI"], "scan", "--port", self.sim.link,
                                         "--rates", "9600,4800", "--verbose"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.addCleanup(proc.kill)
                # Past the address 12 at 9600: a progress line a probe with --verbose.
                for line in proc.stderr:
                    if line.startswith("20/"):
                        break
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=10)
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual([line.split("  ")[1] for line in out.splitlines()],
                                 ["address 1", "address 7", "address 12"])
                self.assertRegex(err.splitlines()[-1], r"^scan interrupted: 3 answers so far$")
                # Nothing of the 248 probes at 4800, and no probe after the signal.
                self.settle()
                self.assertLessEqual(len(self.sim.events("rx")) - before, 21)
                self.assertNotIn("scanning at 4800", err)
        # The sensors still answer a read at their rate.
        result = run("read", "--port", self.sim.link, "--rate", "9600", "--addr", "7")
        self.assertEqual(result.status, 0, result)

    def test_refused(self):
        for args in (("--rates", "1200"), ("--rates", "9600,9600"), ("--addr", "250"), ("--addr", "0"),
                     ("--rate", "1200"), ("--timeout", "5"), ("--all", "yes")):
            with self.subTest(args=args):
                result = run("scan", "--port", self.sim.link, *args)
                self.assertEqual((result.status, result.out), (2, ""), result)


class LoneSensorTest(SimRig):
    SIM_ARGS = ("--no-drift", "--baud", "14400", "--check-rate", "--temp", "25", "--hum", "45")
    settle = ScanTest.settle

    def test_lone_sensor_ends_the_scan(self):
        address_read = frame("FA 25 02 00 00 01")
        # (address, --rate, the rates of the address reads in order)
        for address, first, tried in ((23, "9600", (9600, 4800, 14400)), (247, "19200", (19200, 4800, 9600, 14400)),
                                      (1, "14400", (14400,))):
            with self.subTest(address=address, first=first):
                self.sim.command(f"set address {address}")
                self.settle()
                before = len(self.sim.events("rx"))
                result = run("scan", "--port", self.sim.link, "--rate", first, "--format", "csv")
                self.assertEqual(result.status, 0, result)
                got = records("csv", result.out)
                self.assertEqual([(r["rate"], r["address"], r["probe"], r["temperature"]) for r in got],
                                 [("14400", address, "address-read", None),
                                  ("14400", address, "register-read", 25.0)])
                self.assertIn(f"a lone sensor answers at address {address}", result.err)
                self.assertEqual(result.err.splitlines()[-1], "scan done: 2 answers")
                self.settle()
                sent = self.sim.events("rx")[before:]
                self.assertEqual([(e["rate"], e["hex"]) for e in sent],
                                 [(rate, address_read) for rate in tried]
                                 + [(14400, frame(f"{address:02X} 03 00 00 00 01"))])
        self.sim.command("set address 1")

    def test_all_sweeps_on(self):
        self.settle()
        result = run("scan", "--port", self.sim.link, "--rates", "14400", "--addr", "1-3", "--all")
        self.assertEqual(result.status, 0, result)
        self.assertEqual([line.split("  ")[1] for line in result.out.splitlines()], ["address 1", "address 1"])
        self.settle()
        self.assertEqual(len(self.sim.events("rx")[-4:]), 4)
        self.assertEqual(self.sim.events("rx")[-1]["hex"], frame("03 03 00 00 00 01"))


class DeviceServerScanTest(SimRig):
    SIM_ARGS = ("--no-drift", "--address", "2,5", "--temp", "25", "--hum", "45")
    settle = ScanTest.settle

    def bridge(self):
        """socat on a free loopback port for one connection to the simulator,
        once it listens; its port and process."""
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        socat = subprocess.Popen(["socat", "-d", "-d", f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr",
                                  f"FILE:{self.sim.link},rawer"], stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (socat.kill(), socat.wait(), socat.stderr.close()))
        for line in socat.stderr:
            if "listening on" in line:
                return port, socat
        self.fail("socat did not listen")

    def test_one_pass_on_one_connection(self):
        if shutil.which("socat") is None:
            self.skipTest("socat is not installed")
        for fault in ("none", "delay:90"):
            with self.subTest(fault=fault):
                self.sim.command(f"fault {fault}")
                self.settle()
                port, socat = self.bridge()
                result = run("scan", "--port", f"tcp://127.0.0.1:{port}", "--addr", "1-6", "--format", "csv")
                # socat ends with its one connection, and lets go of the line.
                socat.communicate(timeout=10)
                self.assertEqual(result.status, 0, result)
                self.assertEqual([(r["rate"], r["address"], r["temperature"]) for r in records("csv", result.out)],
                                 [(None, 2, 25.0), (None, 5, 26.0)])
                self.assertTrue(result.err.startswith("scanning at the device server's own rate (--rates does not "
                                                      "apply): addresses 6 (300 ms a probe)"), result.err)
        self.sim.command("fault none")


class GatewayTest(unittest.TestCase):
    """pymodbus's Modbus TCP server (tests/serial/pymodbus_mbap.py): units 1,
    23 and 247 reading 25.62, 23.00 and 19.99 degrees."""

    @classmethod
    def setUpClass(cls):
        try:
            import pymodbus  # noqa: F401
        except ImportError:
            raise unittest.SkipTest("pymodbus is not installed (apt-get install python3-pymodbus)")
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            cls.port = s.getsockname()[1]
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serial", "pymodbus_mbap.py")
        cls.server = subprocess.Popen([sys.executable, script, str(cls.port)], stderr=subprocess.DEVNULL)
        for _ in range(100):
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", cls.port)) == 0:
                    return
            time.sleep(0.1)
        raise AssertionError("pymodbus's server did not listen")

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()

    def test_read_and_scan(self):
        device = f"mbtcp://127.0.0.1:{self.port}"
        for address, temperature in ((1, "25.62"), (23, "23.00"), (247, "19.99")):
            with self.subTest(address=address):
                result = run("read", "--port", device, "--addr", str(address), "--format", "csv")
                self.assertEqual(result.status, 0, result)
                self.assertEqual(records("csv", result.out)[0]["temperature"], float(temperature))
        result = run("read", "--port", device, "--addr", "5", "--timeout", "300")
        self.assertEqual(result.status, 4, result)
        result = run("scan", "--port", device, "--addr", "1-3,23,247")
        self.assertEqual(result.status, 0, result)
        self.assertEqual([line.split("  ")[:3] for line in result.out.splitlines()],
                         [["server's rate", "address 1", "25.62 °C"], ["server's rate", "address 23", "23.00 °C"],
                          ["server's rate", "address 247", "19.99 °C"]])


if __name__ == "__main__":
    clirun.main()
