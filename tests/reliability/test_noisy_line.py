"""A noisy but present line, kept for good, on the platform the technician
uses: the real program on xcb under an Xvfb of its own, polling at 50 ms
while random bytes arrive at what a 19200-baud line carries (1745 B/s), at
11.5 kB/s and at 30 kB/s, each for 60 s (HB_NOISE_SECONDS for longer). Under
xcb the event loop's reads of the X connection leave errno at EAGAIN, so a
read that the discard before a request leaves empty is reported as a
ResourceError: it must never close the port. The unplug rows follow: the
line closed while polling at 50 ms and at 60000 ms is still found at once.

Each row is one of the fault matrix's, on the matrix's own steps, and the
next ordinary query must work after it.
"""

import os
import shutil
import sys
import unittest
from collections import namedtuple

import relharness
from relharness import Bench
from test_fault_matrix import FaultMatrix, line_closed_at_50_ms, line_closed_at_60000_ms, noise_while_polling

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from footprint import Xvfb  # noqa: E402  the benchmarks' X server of its own

SECONDS = float(os.environ.get("HB_NOISE_SECONDS", "60"))

Row = namedtuple("Row", "name drive proves")


ROWS = [
    Row(f"noise at {rate} B/s, polling at 50 ms, {SECONDS:.0f} s on xcb", noise_while_polling(rate, 50, SECONDS),
        f"random bytes at {rate} B/s around every discard never close the port: no box, the port "
        "held, requests go on")
    for rate in (1745, 11500, 30000)
] + [
    Row("line closed at 50 ms on xcb", line_closed_at_50_ms,
        "a lost line is still found at once under xcb, closed once and reported once, though an empty "
        "read is no loss"),
    Row("line closed at 60000 ms on xcb", line_closed_at_60000_ms,
        "found without a tick, the CPU idle after it"),
]


class NoisyLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("Xvfb"):
            raise unittest.SkipTest("no Xvfb here")
        cls.workdir = relharness.tempfile.mkdtemp(prefix="hygrobench-rel-xvfb-")
        cls.xvfb = Xvfb(cls.workdir)

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def test_noisy_line(self):
        for row in ROWS:
            with self.subTest(row=row.name, proves=row.proves):
                bench = Bench(("--no-drift", "--seed", "5"),
                              env={"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.xvfb.display})
                try:
                    row.drive(self, bench)
                    FaultMatrix.next_query_works(self, bench)
                finally:
                    crashed = bench.stop()
                    if crashed is not None:
                        self.fail(f"hygrobench ended during the row: {crashed}")


if __name__ == "__main__":
    relharness.main()
