"""hygrobench-cli beside the window's ports.set: a COMn, saved in comm.set or
given with --port, opens the device the window's mapping names, found where
the window keeps it; HYGROBENCH_COMn still wins; any other --port is the
device itself."""

import os
import stat
import tempfile

import clirun
from clirun import SimRig, copy_cli, run

ABSENT = "/nonexistent/ttyUSB9"


def cannot_open(device):
    return f"hygrobench-cli: cannot open {device}: "


class PortsSetTest(SimRig):
    def write(self, directory, name, content):
        with open(os.path.join(directory, name), "wb") as f:
            f.write(content.replace(b"{sim}", self.sim.link.encode()))

    def check_run(self, exe, args, env, expected):
        """expected: "sim" when the reading came from the simulator, else the
        device the program said it could not open."""
        heard = len(self.requests())
        result = run("read", *args, exe=exe, env=env)
        if expected == "sim":
            self.assertEqual(result.status, 0, result)
            self.assertIn("25.62", result.out)
            self.assertEqual(len(self.requests()), heard + 1, result)
        else:
            self.assertEqual(result.status, 3, result)
            self.assertTrue(result.err.startswith(cannot_open(expected)), result)
            self.assertEqual(len(self.requests()), heard, result)

    def test_beside_a_portable_copy(self):
        # (name, comm.set, ports.set, arguments, environment, what opens)
        rows = [
            ("saved port, mapped", b"5,9600\r\n", b"COM5={sim}\n", [], {}, "sim"),
            ("--port COM5, mapped", None, b"COM5={sim}\n", ["-p", "COM5"], {}, "sim"),
            ("--port com5, mapped", None, b"COM5={sim}\n", ["-p", "com5"], {}, "sim"),
            ("CR line ends", b"5,9600\r\n", b"# HygroBench port options\rCOM5={sim}\recho=off\r", [], {}, "sim"),
            ("each entry its own mapping", b"6,9600\r\n", b"COM5={sim}\nCOM6=" + ABSENT.encode() + b"\n", [], {},
             ABSENT),
            ("the variable wins", b"5,9600\r\n", b"COM5={sim}\n", [], {"HYGROBENCH_COM5": ABSENT}, ABSENT),
            ("the variable wins over no mapping", None, b"", ["-p", "COM5"], {"HYGROBENCH_COM5": "{sim}"}, "sim"),
            ("a device path is itself", None, b"COM5=" + ABSENT.encode() + b"\n", ["-p", "{sim}"], {}, "sim"),
            ("a key spelled otherwise maps nothing", b"5,9600\r\n", b"COM5=" + ABSENT.encode() + b"\nCOM 5={sim}\n",
             [], {}, ABSENT),
        ]
        for name, comm_set, ports_set, args, env, expected in rows:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                exe = copy_cli(directory, comm_set)
                self.write(directory, "ports.set", ports_set)
                env = {"HYGROBENCH_COM5": "", "HYGROBENCH_COM6": "", **env}
                env = {k: v.replace("{sim}", self.sim.link) for k, v in env.items()}
                args = [a.replace("{sim}", self.sim.link) for a in args]
                self.check_run(exe, args, env, expected)

    def test_installed(self):
        """An installed program (under a root of its own): the window keeps
        ports.set in the user's folder, and the command line reads it there;
        there is no site-wide ports.set and none beside the program."""
        with tempfile.TemporaryDirectory() as root:
            programs = os.path.join(root, "usr", "bin")
            site = os.path.join(root, "etc", "hygrobench")
            config = os.path.join(root, "home", "config")
            for folder in (programs, site, os.path.join(config, "HygroBench")):
                os.makedirs(folder)
            exe = copy_cli(programs)
            self.write(site, "comm.set", b"5,9600\r\n")
            env = {"HOME": os.path.join(root, "home"), "XDG_CONFIG_HOME": config, "HYGROBENCH_COM5": ""}
            if run("read", exe=exe, env=env).status == 2:
                self.skipTest("this build installs elsewhere than /usr/bin")
            for beside in (site, programs):
                self.write(beside, "ports.set", b"COM5=" + ABSENT.encode() + b"\n")
            self.write(os.path.join(config, "HygroBench"), "ports.set", b"COM5={sim}\n")
            self.check_run(exe, [], env, "sim")

    def test_in_the_users_folder(self):
        """A copy in a folder the user may not write: the window keeps
        ports.set in the user's folder, and the command line reads it there,
        not a ports.set beside the program."""
        if os.geteuid() == 0:
            self.skipTest("root may write any folder")
        with tempfile.TemporaryDirectory() as home:
            programs = os.path.join(home, "programs")
            config = os.path.join(home, "config", "HygroBench")
            os.makedirs(programs)
            os.makedirs(config)
            exe = copy_cli(programs, b"5,9600\r\n")
            self.write(programs, "ports.set", b"COM5=" + ABSENT.encode() + b"\n")
            self.write(config, "ports.set", b"COM5={sim}\n")
            os.chmod(programs, stat.S_IRUSR | stat.S_IXUSR)
            try:
                self.check_run(exe, [], {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                                         "HYGROBENCH_COM5": ""}, "sim")
            finally:
                os.chmod(programs, stat.S_IRWXU)


if __name__ == "__main__":
    clirun.main()
