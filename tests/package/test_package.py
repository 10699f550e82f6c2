"""The Debian package, built from this build tree by cpack and unpacked into a
fresh root with dpkg -x.

lintian finds no error and no warning in it; its files are where Debian looks
for them; its Depends name the packages of every library the programs and
their modules link (and this machine has them), its Recommends the package
of Qt's translations the command line loads. The installed hygrobench-cli
finds its network module in the package's private folder. The installed
hygrobench answers --help and
--version without a display, and starts offscreen: as an ordinary user it
reads the site default <root>/etc/hygrobench/comm.set, saves into the user's
configuration folder, and says on standard error how to join dialout for a
device it may not open; as root, who may write the programs' folder, it saves
into root's own folder too.

CTest gives HB_CPACK, HB_CPACK_CONFIG, HB_PACKAGE_FILES (comma-separated
paths the package must hold), HB_PACKAGE_BIN_DIR, HB_PACKAGE_MODULE_DIR and
HB_PACKAGE_SITE_DIR (the programs', their modules' and the site default's
folders from the root), HB_BUILD_TYPE,
HB_QTPATHS (the build's qtpaths) and HYGROBENCH_PROBE. Exits 77 (skipped) without dpkg-deb or lintian.
"""

import glob
import os
import pty
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import ProbeClient  # noqa: E402

from dpkginfo import owning_package  # noqa: E402

SKIP = 77
NOBODY = 65534
SITE_DEFAULT = b"5,19200\r\n"
COM2, RATE_4800 = 1, 0  # positions in Combo1 and Combo2


def run(*argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kwargs).stdout


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="hygrobench-package-")
        os.chmod(cls.work, 0o755)  # the program runs as another user below
        out = os.path.join(cls.work, "out")
        run(os.environ["HB_CPACK"], "-G", "DEB", "--config", os.environ["HB_CPACK_CONFIG"], "-B", out)
        debs = glob.glob(os.path.join(out, "hygrobench_*.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        cls.root = os.path.join(cls.work, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)

    @classmethod
    def tearDownClass(cls):
        bin_dir = os.path.join(cls.root, os.environ["HB_PACKAGE_BIN_DIR"])
        if os.path.isdir(bin_dir):
            os.chmod(bin_dir, 0o755)
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.deb, name).strip()

    def installed(self, path):
        return os.path.join(self.root, path)

    def test_lintian_finds_nothing(self):
        # The hardening lintian looks for is that of an optimised build.
        if os.environ.get("HB_BUILD_TYPE") not in ("Release", "RelWithDebInfo", "MinSizeRel"):
            self.skipTest(f"lintian judges a release build's package, not a {os.environ.get('HB_BUILD_TYPE') or 'plain'} one")
        found = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb],
                               capture_output=True, text=True)
        complaints = [line for line in found.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual((complaints, found.returncode), ([], 0), found.stdout + found.stderr)

    def test_files_where_debian_looks(self):
        self.assertEqual(self.field("Package"), "hygrobench")
        for path in os.environ["HB_PACKAGE_FILES"].split(","):
            self.assertTrue(os.path.isfile(self.installed(path)), f"{path} is not in the package")
            if path.startswith("usr/bin/"):
                self.assertTrue(os.access(self.installed(path), os.X_OK), f"{path} is not executable")
        # Manual pages as Debian keeps them: compressed.
        pages = glob.glob(self.installed("usr/share/man/*/*"))
        self.assertEqual([p for p in pages if not p.endswith(".gz")], [], "uncompressed manual pages")
        desktop = self.installed("usr/share/applications/hygrobench.desktop")
        subprocess.run(["desktop-file-validate", desktop], check=True)
        with open(desktop, encoding="utf-8") as f:
            entry = f.read()
        self.assertRegex(entry, r"(?m)^Exec=hygrobench$")
        self.assertRegex(entry, r"(?m)^Icon=hygrobench$")
        self.assertRegex(entry, r"(?m)^Categories=.*\bUtility;.*\bElectronics;")
        self.assertRegex(entry, r"(?m)^Name\[zh_CN\]=.*温湿度")

    def test_depends_names_every_linked_library(self):
        depends = self.field("Depends")
        named = {re.split(r"[ (]", d.strip())[0] for d in depends.split(",")}
        files = os.environ["HB_PACKAGE_FILES"].split(",")
        linking = ("usr/bin/", os.environ["HB_PACKAGE_MODULE_DIR"] + "/")
        for program in [self.installed(p) for p in files if p.startswith(linking)]:
            dynamic = run("readelf", "-d", program)
            self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)", f"{program} looks into a build tree")
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)
            resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run("ldd", program), re.M))
            for library in needed:
                self.assertIn(library, resolved, f"{program}: {library} not found")
                package = owning_package(resolved[library])
                self.assertIsNotNone(package, f"no installed package holds {resolved[library]}")
                self.assertIn(package, named, f"{program} links {library} of {package}; Depends: {depends}")
        # And this machine has them, at the versions asked for.
        subprocess.run(["dpkg-checkbuilddeps", "-d", depends, "/dev/null"], check=True)

    def test_installed_command_line_finds_its_network_module(self):
        program = self.installed(os.path.join(os.environ["HB_PACKAGE_BIN_DIR"], "hygrobench-cli"))
        with socket.socket() as s:  # a port nobody listens on
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8", LANGUAGE="")
        read = subprocess.run([program, "read", "--port", f"tcp://127.0.0.1:{port}"], env=env,
                              capture_output=True, text=True, timeout=60)
        self.assertEqual((read.returncode, read.stderr.strip()),
                         (3, f"hygrobench-cli: cannot open tcp://127.0.0.1:{port}: 127.0.0.1:{port}: Connection refused"))

    def test_recommends_the_translations_the_command_line_loads(self):
        # Loaded at run time, not linked, so dpkg-shlibdeps cannot find them.
        recommends = {re.split(r"[ (]", r.strip())[0] for r in self.field("Recommends").split(",")}
        translations = run(os.environ["HB_QTPATHS"], "--query", "QT_INSTALL_TRANSLATIONS").strip()
        for catalogue in ("qtbase_zh_CN.qm", "qtserialport_zh_CN.qm"):
            with self.subTest(catalogue):
                package = owning_package(os.path.join(translations, catalogue))
                self.assertIsNotNone(package, f"no installed package holds {catalogue}")
                self.assertIn(package, recommends)

    def test_installed_program_answers_help_and_version(self):
        program = self.installed(os.path.join(os.environ["HB_PACKAGE_BIN_DIR"], "hygrobench"))
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("DISPLAY", "WAYLAND_", "QT_", "HYGROBENCH_"))}
        for option in ("--version", "-v", "-V"):
            with self.subTest(option):
                version = subprocess.run([program, option], env=env, capture_output=True, text=True, timeout=30)
                self.assertEqual((version.returncode, version.stdout), (0, "HygroBench 1.0\n"), version.stderr)
        usage = subprocess.run([program, "--help"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(usage.returncode, 0, usage.stderr)
        self.assertRegex(usage.stdout, r"(?m)^Usage: .*hygrobench \[options\]$")
        self.assertRegex(usage.stdout, r"(?m)^  -v, -V, --version ")

    def start_installed(self, name, as_root):
        """Starts the installed hygrobench offscreen with the probe, HOME a
        fresh folder, as nobody or (as_root) as root; returns the probe's
        client, the home folder and the stderr text's reader."""
        home = os.path.join(self.work, name)
        os.makedirs(home)
        as_user = {}
        if os.geteuid() == 0 and not as_root:
            os.chown(home, NOBODY, NOBODY)
            as_user = dict(user=NOBODY, group=NOBODY, extra_groups=[])
        probe = os.path.join(self.work, "libprobe.so")
        if not os.path.exists(probe):
            shutil.copy(os.environ["HYGROBENCH_PROBE"], probe)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("HYGROBENCH_", "XDG_", "LD_"))}
        env.update({f"HYGROBENCH_COM{n}": f"/dev/null/COM{n}" for n in range(1, 17)})
        env.update({
            "HOME": home,
            "HYGROBENCH_COM5": self.unopenable_device,
            "QT_QPA_PLATFORM": "offscreen",
            "LD_PRELOAD": probe,
            "HYGROBENCH_PROBE_SOCKET": os.path.join(home, "probe.sock"),
        })
        stderr_path = os.path.join(self.work, name + "-stderr.txt")
        program = self.installed(os.path.join(os.environ["HB_PACKAGE_BIN_DIR"], "hygrobench"))
        with open(stderr_path, "w") as stderr:
            proc = subprocess.Popen([program], cwd=home, env=env, stdout=stderr, stderr=stderr, **as_user)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.terminate)

        def stderr_text():
            with open(stderr_path) as f:
                return f.read()
        app = ProbeClient(os.path.join(home, "probe.sock"), proc, stderr_text)
        self.addCleanup(app.close)
        return app, proc, home, stderr_text

    def save_com2_at_4800(self, app, home):
        """保存设置 with COM2 and 4800 goes to the user's own file."""
        self.assertFalse(app.call("pick", name="Combo1", index=COM2)["modal"])
        self.assertFalse(app.call("pick", name="Combo2", index=RATE_4800)["modal"])
        self.assertTrue(app.call("click", name="cmdCom")["modal"])
        self.assertEqual(app.call("message")["text"], "串口设置保存成功")
        app.call("ok")
        with open(os.path.join(home, ".config", "HygroBench", "comm.set"), "rb") as f:
            self.assertEqual(f.read(), b"2,4800\r\n")

    def test_installed_program_reads_the_site_default_and_saves_the_users_file(self):
        bin_dir = self.installed(os.environ["HB_PACKAGE_BIN_DIR"])
        site_dir = self.installed(os.environ["HB_PACKAGE_SITE_DIR"])
        os.makedirs(site_dir)
        site_default = os.path.join(site_dir, "comm.set")
        with open(site_default, "wb") as f:
            f.write(SITE_DEFAULT)
        # COM5: a terminal this user may not open; every other port is missing.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        self.unopenable_device = os.ttyname(slave)
        os.chmod(self.unopenable_device, 0)

        for as_root in ([False, True] if os.geteuid() == 0 else [False]):
            with self.subTest(as_root=as_root):
                # Root may write the programs' folder; nobody may not.
                os.chmod(bin_dir, 0o755 if as_root else 0o555)
                app, proc, home, stderr_text = self.start_installed("home-root" if as_root else "home-user", as_root)
                # Start-up read the site default and tried its port.
                self.assertTrue(app.call("get", name="Combo1")["visible"])
                self.assertEqual(app.call("get", name="Combo1")["text"], "COM5")
                self.assertEqual(app.call("get", name="Combo2")["text"], "19200")
                if not as_root:
                    self.assertIn(f"cannot open {self.unopenable_device}", stderr_text())
                    self.assertIn("sudo adduser $USER dialout", stderr_text())
                # 保存设置 goes to the user's own file; the site default and
                # the programs' folder stay as they were.
                self.save_com2_at_4800(app, home)
                with open(site_default, "rb") as f:
                    self.assertEqual(f.read(), SITE_DEFAULT)
                self.assertEqual(sorted(os.listdir(bin_dir)), ["hygrobench", "hygrobench-cli"])
                self.assertIsNone(proc.poll(), "hygrobench ended")
                app.close()
                proc.terminate()
                proc.wait()


if __name__ == "__main__":
    for tool in ("dpkg-deb", "lintian"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed")
            sys.exit(SKIP)
    unittest.main(verbosity=2)
