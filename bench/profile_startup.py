"""Where the start-up instructions go: the real hygrobench and the bare window,
each started once under valgrind's callgrind until its window is shown; the
bare window also with the designed window's texts (--designed-texts), the
floor under the tool's.

Counts instructions (repeatable, whatever the load) from process start to the
first window exposed and painted (the stamp library tells when; the program
is then interrupted), and splits them into the parts worth naming. The tool
starts against the simulated sensor, as in footprint.py.

With --base EXE another build of the tool (say main's) is profiled the same
way, in the same run; --keep DIR keeps the callgrind files there
(tool.cg, base.cg, bare.cg, bare-designed.cg) for callgrind_annotate.

Usage: profile_startup.py [--offscreen] [--base EXE] [--keep DIR] [--json FILE]
Built files as for footprint.py; needs valgrind.
"""

import argparse
import json
import os
import shutil
import signal
import sys
import tempfile
import time

from benchrig import Sim, wait_for
from footprint import CJK_TEXT, Launcher, Xvfb, read_stamp, require, tool_copy
from profile_poll import inclusive_costs, under_callgrind

PARTS = [
    ("dynamic loading and relocation", "_dl_start"),
    ("QApplication set-up", "QApplication::QApplication("),
    ("fontconfig set-up", "FcInit "),
    ("list of installed fonts (wherever first asked)", "QFontconfigDatabase::populateFontDatabase()"),
    ("font matching and loading", "QFontDatabasePrivate::findFont("),
    ("building the window (with the font list)", "MainWindow::buildWindow()"),
    ("first paint", "QWidgetRepaintManager::paintAndFlush()"),
    ("glyph rendering (anywhere)", "QFontEngineFT::loadGlyph("),
    ("text shaping (anywhere)", "QTextEngine::shape(int)"),
]


def profile(launcher, argv, what, out_file, extra_env=None):
    proc, _ = launcher.start(argv, extra_env,
                             wrap=lambda argv, env: under_callgrind(argv, env, out_file))
    try:
        def shown():
            if proc.poll() is not None:
                raise RuntimeError(f"{what} ended under valgrind before it was shown")
            return read_stamp(launcher.stamp)
        wait_for(shown, timeout=120, what=f"{what}'s window under valgrind")
        time.sleep(0.5)
        # SIGTERM, not SIGINT: a benchmark started in the background inherits
        # SIGINT ignored.
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=60)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    costs = inclusive_costs(out_file)  # functions under 1 % of the total are not listed
    result = {"total": costs.get("PROGRAM TOTALS", 0)}
    for label, function in PARTS:
        result[label] = next((c for name, c in costs.items() if function in name), 0)
    return result


def main(argv):
    parser = argparse.ArgumentParser(description="Start-up instructions, tool beside bare window")
    parser.add_argument("--offscreen", action="store_true")
    parser.add_argument("--base", metavar="EXE", help="another build of hygrobench, profiled alike")
    parser.add_argument("--keep", metavar="DIR", help="keep the callgrind files in DIR")
    parser.add_argument("--json", metavar="FILE")
    args = parser.parse_args(argv)
    require()
    if not shutil.which("valgrind"):
        sys.exit("valgrind is not installed")
    platform = "offscreen" if args.offscreen else "xcb"
    workdir = tempfile.mkdtemp(prefix="hygrobench-startprof-")
    xvfb = sim = None
    try:
        display = None
        if platform == "xcb":
            xvfb = Xvfb(workdir)
            display = xvfb.display
        sim = Sim(workdir)
        launcher = Launcher(workdir, platform, display)
        columns = [("hygrobench", "hygrobench", tool_copy(workdir), "tool.cg")]
        if args.base:
            columns.append(("base", "base build", tool_copy(workdir, args.base, "base"), "base.cg"))
        results = {}
        for key, what, exe, out in columns:
            results[key] = profile(launcher, [exe], what, os.path.join(workdir, out),
                                   {"HYGROBENCH_COM4": sim.link})
        results["bare_cjk"] = profile(launcher, [os.environ["HYGROBENCH_BARE"], CJK_TEXT], "bare_window",
                                      os.path.join(workdir, "bare.cg"))
        # The designed texts alone in the bare window: the floor under the tool's.
        results["bare_designed"] = profile(launcher, [os.environ["HYGROBENCH_BARE"], "--designed-texts"],
                                           "bare_window", os.path.join(workdir, "bare-designed.cg"))
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for out in [c[3] for c in columns] + ["bare.cg", "bare-designed.cg"]:
                shutil.copy2(os.path.join(workdir, out), os.path.join(args.keep, out))
        heads = [c[1] for c in columns] + ["bare window", "designed texts"]
        print(f"instructions from start to the window shown ({platform}):")
        print(f"  {'':<48}" + "".join(f" {h:>14}" for h in heads))
        for key in ["total"] + [label for label, _ in PARTS]:
            print(f"  {key:<48}" + "".join(f" {results[k][key]:>14,}" for k in [c[0] for c in columns] + ["bare_cjk", "bare_designed"]))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"platform": platform, **results}, f, indent=1)
    finally:
        if sim:
            sim.stop()
        if xvfb:
            xvfb.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
