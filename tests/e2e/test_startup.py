"""Start-up of the real program: it opens the port that comm.set names."""

import shutil
import tempfile
import unittest

import harness
from harness import App, Sim, stop_checked


class StartupTest(unittest.TestCase):
    def start(self, comm_set, *sim_args, device=None):
        workdir = tempfile.mkdtemp(prefix="hygrobench-e2e-")
        self.addCleanup(shutil.rmtree, workdir, True)
        sim = Sim(workdir, "--no-drift", *sim_args)
        self.addCleanup(sim.stop)
        app = App(workdir, device or sim.link, comm_set=comm_set)
        self.addCleanup(stop_checked, self, app)
        return sim, app

    def test_saved_port_and_rate_are_selected_and_opened(self):
        # (comm.set, rate entry selected, its text)
        cases = [
            (b"4,9600\r\n", 1, "9600"),
            (b"4,19200\r\n", 3, "19200"),
            (b"4,0\r\n", 1, "9600"),       # 0 stands for 9600
            (b"4,4800,7\r\n", 0, "4800"),  # extra content is ignored
        ]
        for comm_set, rate_index, rate_text in cases:
            with self.subTest(comm_set=comm_set):
                sim, app = self.start(comm_set, "--baud", rate_text)
                self.assertEqual((app.index("Combo1"), app.get("Combo1")), (3, "COM4"))
                self.assertEqual((app.index("Combo2"), app.get("Combo2")), (rate_index, rate_text))
                self.assertEqual(app.get("txtStationID"), "1")
                # Open, but nothing asked yet: the light is still red.
                self.assertEqual(app.light(), "red")
                for name in ("lblCounter", "lblErrCounter", "txtValue_0", "txtValue_1"):
                    self.assertEqual(app.get(name), "0", name)
                self.assertEqual(sim.events("rx"), [])

                # The port is open without any pick: the first query is answered.
                self.assertFalse(app.click("comDoOnce"), app.message())
                app.wait_text("txtValue_0", "25.00")
                self.assertEqual(app.get("txtValue_1"), "45.00")
                self.assertEqual(app.light(), "green")
                self.assertEqual(app.get("lblErrCounter"), "1")
                self.assertIsNone(app.message())

    def test_saved_port_that_cannot_be_opened(self):
        sim, app = self.start(b"4,9600\r\n", device="/nonexistent/hygrobench-tty")
        # Start-up says nothing; the first query reports the closed port.
        self.assertIsNone(app.message())
        self.assertEqual(app.index("Combo1"), 3)
        self.assertTrue(app.click("comDoOnce"))
        box = app.message()
        self.assertEqual(box["text"], "打开串口出错，请确定串口是否已被占用")
        self.assertEqual((box["title"], box["icon"]), ("HygroBench", "none"))
        app.ok()
        harness.wait_for(lambda: app.message() is None, what="the box to close")
        self.assertEqual(app.light(), "red")
        self.assertEqual(sim.events("rx"), [])


if __name__ == "__main__":
    harness.main("HYGROBENCH_SIM")
