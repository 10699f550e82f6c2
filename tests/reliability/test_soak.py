"""The soak: polling at 50 ms against the simulated sensor, about 5 % of whose
replies carry a random fault from the matrix, for HB_SOAK_POLLS polls (1,000
by default; the full soak is 10,000, about nine minutes:
HB_SOAK_POLLS=10000 ctest -R reliability_soak --output-on-failure).
HB_SOAK_SEED repeats a run's faults; the seed is printed.

Afterwards lblCounter and the simulator's log agree on the number of requests,
lblErrCounter (EventCount) equals what the logged replies imply, the resident
size did not grow, and the program is still running.
"""

import os
import random
import time
import unittest

import relharness
from relharness import Bench, events_implied, wait_for

POLLS = int(os.environ.get("HB_SOAK_POLLS", "1000"))
# Faults that end within a period, so each reply reaches the tool before the
# next request goes out and the count of events follows from the log alone.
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

        replies = [bytes.fromhex(e["hex"]) for e in log if e["ev"] == "tx"]
        expected = 1 + sum(events_implied(reply) for reply in replies)
        app.wait_text("lblErrCounter", str(expected))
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


if __name__ == "__main__":
    relharness.main()
