"""Copies of the programs without their modules, as a technician might copy
only the program: a device server or gateway cannot be opened (the command
line's status 3, the window's open failure) and the trend cannot be opened,
each saying which module is missing and where it was looked for. With the
modules beside the copy the same device is reached (nobody listens there).

CTest gives HYGROBENCH_CLI, HYGROBENCH_EXE, HYGROBENCH_PROBE and HYGROBENCH_SIM.
"""

import os
import shutil
import socket
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "cli"))
import harness  # noqa: E402
from harness import App, stop_checked, wait_for  # noqa: E402
import clirun  # noqa: E402

ENGLISH = {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8", "LANGUAGE": ""}


def unused_port():
    """A loopback port that nobody listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def not_found(module, directory):
    return f"the module {module} cannot be loaded: it is not in {directory}"


class ModulesMissing(unittest.TestCase):
    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="hygrobench-modules-")
        self.addCleanup(shutil.rmtree, self.workdir, True)

    def test_command_line_without_the_network_module(self):
        port = unused_port()
        # (device, modules copied, the reason after "cannot open DEVICE: ")
        cases = [(f"{scheme}://127.0.0.1:{port}", modules, reason)
                 for scheme in ("tcp", "mbtcp")
                 for modules, reason in ((False, not_found("hygrobench-net.so", "{dir}")),
                                         (True, f"127.0.0.1:{port}: Connection refused"))]
        for n, (device, modules, reason) in enumerate(cases):
            with self.subTest(device=device, modules=modules):
                directory = os.path.join(self.workdir, f"cli{n}")
                os.makedirs(directory)
                exe = clirun.copy_cli(directory, modules=modules)
                result = clirun.run("read", "--port", device, exe=exe, env=ENGLISH)
                self.assertEqual(result.status, 3, result.err)
                self.assertEqual(result.err.strip(),
                                 f"hygrobench-cli: cannot open {device}: {reason.format(dir=directory)}")

    def test_window_without_its_modules(self):
        device = f"tcp://127.0.0.1:{unused_port()}"
        app = App(self.workdir, device, modules=False)
        self.addCleanup(stop_checked, self, app)
        # The trend: a message, and no window.
        self.assertTrue(app.key("frmMain", "F3"))
        box = app.message()
        self.assertEqual(box["text"], "无法打开趋势图：" + not_found("hygrobench-trend.so", app.dir))
        app.ok()
        wait_for(lambda: app.message() is None, what="the box to close")
        # The device server: the window's open failure, its reason in the traffic window.
        self.assertTrue(app.click("comDoOnce"))
        self.assertEqual(app.message()["text"], "打开串口出错，请确定串口是否已被占用")
        app.ok()
        wait_for(lambda: app.message() is None, what="the box to close")
        self.assertFalse(app.key("frmMain", "F2"))
        self.assertEqual(app.get("lblTrafficPortNote"),
                         "COM4 打开失败：" + not_found("hygrobench-net.so", app.dir))


if __name__ == "__main__":
    harness.main("HYGROBENCH_CLI", "HYGROBENCH_SIM")
