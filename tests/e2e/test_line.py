"""The serial line closing under the tool while it polls, and coming back."""

import time

import harness
from harness import Rig, wait_for


class LineTest(Rig):
    SIM_ARGS = ("--no-drift", "--temp", "23.4", "--hum", "51")

    def test_line_closes_while_polling(self):
        app, sim = self.app, self.sim
        app.set("txtTimerSet", "50")
        app.click("cmdOneM")
        wait_for(lambda: int(app.get("lblCounter")) >= 10, what="10 polling cycles")

        sim.command("close-line")
        box = app.wait_message()
        self.assertEqual((box["text"], box["title"], box["icon"]),
                         ("打开串口出错，请确定串口是否已被占用", "HygroBench", "none"))
        app.ok()
        wait_for(lambda: app.message() is None, what="the box to close")
        self.assertEqual(app.light(), "red")  # once the operator has read the box

        # Closed once and reported once: the port stays closed, the ticks send
        # nothing, no further box comes up and nothing is counted any more.
        counters = (app.get("lblCounter"), app.get("lblErrCounter"))
        answered = len(sim.events("tx"))
        # EventCount: 1 at the start, one per answer that arrived in time, one for the lost line.
        self.assertIn(int(counters[1]) - 1, (answered, answered + 1))
        ticks = app.cpu_ticks()
        time.sleep(1.0)
        idle = app.cpu_ticks() - ticks
        self.assertLessEqual(idle, 5, "CPU ticks in one second with the line closed")
        self.assertIsNone(app.message())
        self.assertEqual((app.get("lblCounter"), app.get("lblErrCounter")), counters)
        self.assertEqual(app.light(), "red")
        self.assertEqual(len(sim.events("tx")), answered)

        # The line comes back; picking the port again lets polling resume by itself.
        sim.command("reopen-line")
        requests = len(sim.events("rx"))
        self.assertFalse(app.pick("Combo1", 3))
        self.assertEqual(app.get("Combo1"), "COM4")
        wait_for(lambda: len(sim.events("rx")) >= requests + 5, what="polling to resume")
        wait_for(lambda: int(app.get("lblCounter")) > int(counters[0]) + 5, what="counting to resume")
        app.click("cmdStopOnce")
        self.assertEqual(app.get("txtValue_0"), "23.40")
        self.assertEqual(app.get("txtValue_1"), "51.00")
        self.assertIsNone(app.message())


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
