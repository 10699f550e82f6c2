"""The soak: polling at 50 ms against the simulated sensor, about 5 % of whose
replies carry a random fault from the matrix, for HB_SOAK_POLLS polls (1,000
by default; the full soak is 10,000, about nine minutes:
HB_SOAK_POLLS=10000 ctest -R reliability_soak --output-on-failure).
HB_SOAK_SEED repeats a run's faults; the seed is printed.

Afterwards lblCounter and the simulator's log agree on the number of requests,
lblErrCounter (EventCount) equals what the logged replies imply, the resident
size did not grow, and the program is still running. A reply that the log
shows still going out when the next request arrived is cut by that request's
discard at a point the log cannot tell; for the polls it touches, the count
may lie anywhere in the range the log allows (relharness.events_range).
"""

import os
import random
import time
import unittest

import relharness
from relharness import Bench, crc16, events_range, wait_for

POLLS = int(os.environ.get("HB_SOAK_POLLS", "1000"))
# Faults that end within a period, so on a machine that keeps up each reply
# reaches the tool before the next request goes out.
FAULT_MIX = ",".join([
    "silent", "bad-crc", "short", "exception:2", "junk-lead:2", "junk-trail:3",
    "wrong-address:9", "bytewise:1", "split:3:5", "gap:10", "error-reading",
])
REQUEST = "01 03 00 00 00 02 C4 0B"
RSS_GROWTH_KB = 1024  # allowed for allocator noise; a leak of 100 bytes a poll exceeds it at 10,000
PERIOD = 0.05


def wait_until_counted(app, polls):
    """Waits, reading the counter twice a second, until `polls` ticks have queried."""
    deadline = time.monotonic() + polls * PERIOD * 4 + 60
    while int(app.get("lblCounter")) < polls + 1:
        if time.monotonic() > deadline:
            raise AssertionError(f"polling stalled at lblCounter {app.get('lblCounter')}")
        if not app.alive():
            raise AssertionError("hygrobench ended while polling")
        time.sleep(0.5)


class Soak(unittest.TestCase):
    def test_soak(self):
        seed = int(os.environ.get("HB_SOAK_SEED", random.randrange(2 ** 32)))
        print(f"soak: {POLLS} polls at 50 ms, seed {seed}", flush=True)
        bench = Bench(("--seed", str(seed), "--fault-rate", "0.05", "--fault-mix", FAULT_MIX))
        self.addCleanup(self.stop, bench)
        app, sim = bench.app, bench.sim

        started = time.monotonic()
        app.set("txtTimerSet", "50")
        self.assertFalse(app.click("cmdOneM"), app.message())
        wait_until_counted(app, min(200, POLLS // 5))
        rss_before = app.rss_kb()
        wait_until_counted(app, POLLS)
        self.assertFalse(app.click("cmdStopOnce"), app.message())
        duration = time.monotonic() - started

        requests = int(app.get("lblCounter")) - 1
        wait_for(lambda: len(sim.events("rx")) == requests,
                 what=f"the simulator to log {requests} requests")
        wait_for(lambda: len(sim.events("tx")) + len(sim.events("noreply")) == requests,
                 what="every request to be answered or withheld")
        log = sim.log()
        received = [e for e in log if e["ev"] == "rx"]
        self.assertEqual({(e["hex"], e["crc_ok"]) for e in received}, {(REQUEST, True)})

        lowest, highest, late = events_range(log)
        if lowest == highest:
            app.wait_text("lblErrCounter", str(1 + lowest))
        else:
            def in_range():
                return 1 + lowest <= int(app.get("lblErrCounter")) <= 1 + highest
            wait_for(in_range, what=f"lblErrCounter within {1 + lowest}..{1 + highest}")
            time.sleep(1.0)  # the last event of all has come, and nothing after it
            self.assertTrue(in_range(), app.get("lblErrCounter"))
        print(f"soak: {late} polls found the reply before still going out; "
              f"lblErrCounter {app.get('lblErrCounter')}, the log allows {1 + lowest}..{1 + highest}",
              flush=True)
        rss_after = app.rss_kb()

        faults = sum(1 for e in log if e["ev"] == "noreply" or e.get("fault", "none") != "none")
        print(f"soak: {requests} polls, {faults} faults injected, "
              f"RSS {rss_before} kB before, {rss_after} kB after, {duration:.0f} s",
              flush=True)
        self.assertGreater(faults, 0)
        self.assertLessEqual(rss_after - rss_before, RSS_GROWTH_KB)
        self.assertIsNone(app.message())

    def stop(self, bench):
        crashed = bench.stop()
        if crashed is not None:
            self.fail(f"hygrobench ended during the soak: {crashed}")


def frame(head):
    return head + crc16(head)


A = frame(bytes.fromhex("01 03 04 0A 02 13 88"))  # a valid reply: one event
B = frame(bytes.fromhex("01 03 04 0B 00 14 00"))  # another valid reply
ERR = frame(bytes.fromhex("01 03 04 FF FF FF FF"))  # two readings of 65535: three events
EXC = frame(bytes.fromhex("01 83 02"))  # an exception reply: two events


def rx(t):
    return {"ev": "rx", "t": t, "t_end": t}


def tx(t, t_end, reply):
    return {"ev": "tx", "t": t, "t_end": t_end, "hex": reply.hex(" ")}


class CountFromTheLog(unittest.TestCase):
    # (what happened, the log, (lowest, highest, late polls) it allows)
    CASES = [
        ("each reply out before the next request: the count is exact",
         [rx(0.0), tx(0.01, 0.02, A), rx(0.05), tx(0.06, 0.07, ERR)], (4, 4, 0)),
        ("a withheld reply owes nothing: its successor is on time",
         [rx(0.0), {"ev": "noreply", "t": 0.0}, rx(0.05), tx(0.06, 0.07, A)], (1, 1, 0)),
        # Cut before its first byte, A is whole ahead of B: A's event, and
        # B's too unless it came before A's discard; cut inside A, the bytes
        # after the cut and B's first make a corrupted head (2), the rest of
        # B stays below the threshold.
        ("a reply still going out at the next request",
         [rx(0.0), tx(0.01, 0.07, A), rx(0.05), tx(0.08, 0.09, B)], (1, 2, 1)),
        # All of A after the request: A and B in one stream after one discard.
        ("a reply that began after the next request arrived",
         [rx(0.0), rx(0.05), tx(0.06, 0.07, A), tx(0.08, 0.09, B)], (1, 2, 1)),
        # Error readings late: 3, or 4 with B's event, when whole ahead of B; 2 when cut.
        ("a late reply of error readings",
         [rx(0.0), tx(0.01, 0.07, ERR), rx(0.05), tx(0.08, 0.09, B)], (2, 4, 1)),
        ("an exception reply on time counts as a corrupted one",
         [rx(0.0), tx(0.01, 0.02, EXC), rx(0.05), tx(0.06, 0.07, A)], (3, 3, 0)),
        # EXC late: whole ahead of A, it is taken alone (2, and A's 1 unless
        # dropped by its discard) or with A at the threshold (2); cut, A's
        # head is corrupted (2) and EXC's first bytes are below any event.
        ("a late exception reply",
         [rx(0.0), tx(0.01, 0.07, EXC), rx(0.05), tx(0.08, 0.09, A)], (2, 3, 1)),
    ]

    def test_count_from_the_log(self):
        for what, log, allowed in self.CASES:
            with self.subTest(what):
                self.assertEqual(events_range(log), allowed)


if __name__ == "__main__":
    relharness.main()
