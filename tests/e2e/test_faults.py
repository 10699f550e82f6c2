"""Each fault of the simulated sensor, one reply at a time, and the recovery after it."""

import time

import harness
from harness import Rig, wait_for

GRACE = 0.3  # time given to the tool to (wrongly) react to a reply it must not take


class FaultTest(Rig):
    SIM_ARGS = ("--no-drift", "--seed", "7")

    def test_faults(self):
        # (fault, what the tool does with the reply, light afterwards, lblErrCounter rise)
        # "values": shown and decoded; "noise": shown in txtState only (its CRC is
        # wrong, or junk ahead of it moves the CRC, or the sensor refused the
        # request with an exception reply); "nothing": fewer bytes than awaited,
        # or none, so no receive event at all.
        cases = [
            ("bad-crc", "noise", "yellow", 2),
            ("junk-lead:2", "noise", "yellow", 2),
            ("short", "nothing", "yellow", 0),
            ("short:8", "nothing", "yellow", 0),
            ("silent", "nothing", "yellow", 0),
            ("exception:2", "noise", "yellow", 2),
            ("error-reading", "errors", "green", 3),  # the event and two readings of 65535
            ("wrong-address:9", "values", "green", 1),  # replies are not checked for address
            ("delay:300", "values", "green", 1),
            ("split:3:20", "values", "green", 1),
            ("bytewise:5", "values", "green", 1),
            ("gap:30", "values", "green", 1),
            ("junk-trail:3", "values", "green", 1),
        ]
        app, sim = self.app, self.sim
        for fault, effect, light, rise in cases:
            with self.subTest(fault=fault):
                sim.command("set temp 25.62")
                sim.command("set hum 45.5")
                self.query()
                self.assertEqual((app.get("txtValue_0"), app.get("txtValue_1")), ("25.62", "45.50"))

                sim.command("set temp 30")
                sim.command("set hum 50")
                sim.command(f"fault-once {fault}")
                requests, answers = len(sim.events("rx")), len(sim.events("tx"))
                before = int(app.get("lblErrCounter"))
                self.assertFalse(app.click("comDoOnce"))
                wait_for(lambda: len(sim.events("rx")) > requests, what="the request")
                if fault != "silent":
                    wait_for(lambda: len(sim.events("tx")) > answers, what="the faulty answer")
                    tx = sim.events("tx")[-1]
                    self.assertIn(fault.split(":")[0], tx["fault"])
                if effect == "nothing":
                    time.sleep(GRACE)
                    self.assertEqual(app.get("txtState"), "")
                else:
                    app.wait_text("txtState", " " + tx["hex"])

                shown = {"values": ("30.00", "50.00"), "errors": ("0", "0")}.get(
                    effect, ("25.62", "45.50"))
                self.assertEqual((app.get("txtValue_0"), app.get("txtValue_1")), shown)
                self.assertEqual(app.light(), light)
                self.assertEqual(int(app.get("lblErrCounter")), before + rise)
                self.assertIsNone(app.message())

                # The next query starts afresh.
                self.query()
                self.assertEqual((app.get("txtValue_0"), app.get("txtValue_1")), ("30.00", "50.00"))
                self.assertEqual(app.light(), "green")


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
