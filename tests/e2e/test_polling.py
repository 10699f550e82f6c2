"""Timed polling of the simulated sensor at the shortest period."""

import time

import harness
from harness import Rig, wait_for


class PollingTest(Rig):
    SIM_ARGS = ("--no-drift", "--temp", "21.5", "--hum", "60")

    def test_polling_at_50_ms(self):
        app = self.app
        app.set("txtTimerSet", "50")
        self.assertFalse(app.click("cmdOneM"), app.message())
        self.assertEqual(app.get("lblCounter"), "1")
        wait_for(lambda: int(app.get("lblCounter")) >= 40, what="40 polling cycles")
        app.click("cmdStopOnce")
        sent = int(app.get("lblCounter")) - 1

        # Every request reaches the sensor and every answer is counted once.
        wait_for(lambda: len(self.sim.events("tx")) == sent, what=f"{sent} answers")
        app.wait_text("lblErrCounter", str(sent + 1))
        self.assertEqual(app.get("txtValue_0"), "21.50")
        self.assertEqual(app.get("txtValue_1"), "60.00")
        self.assertEqual(app.light(), "green")

        events = [e for e in self.sim.log() if e["ev"] in ("rx", "tx")]
        self.assertEqual(len(events), 2 * sent)
        for e in events:
            if e["ev"] == "rx":
                self.assertEqual((e["hex"], e["crc_ok"]), ("01 03 00 00 00 02 C4 0B", True))
        # The tool never sends while the sensor is answering: requests and
        # answers alternate, and no request arrives within an answer.
        self.assertEqual([e["ev"] for e in events], ["rx", "tx"] * sent)
        for tx in (e for e in events if e["ev"] == "tx"):
            inside = [rx["t"] for rx in events
                      if rx["ev"] == "rx" and tx["t"] < rx["t"] < tx["t_end"]]
            self.assertEqual(inside, [], f"requests during the answer at {tx['t']}")

        # Stopped: no further requests.
        time.sleep(0.3)
        self.assertEqual(len(self.sim.events("rx")), sent)
        self.assertEqual(app.get("lblCounter"), str(sent + 1))


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
