"""What the Python benchmarks share: the end-to-end harness, one simulator
with the real hygrobench opened on it, and a few figures.

The built files come from HYGROBENCH_EXE, HYGROBENCH_PROBE and HYGROBENCH_SIM,
as for the end-to-end tests (scripts/bench.sh sets them).
"""

import contextlib
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "reliability"))

import harness  # noqa: E402
from harness import App, Sim, end_process, wait_for  # noqa: E402,F401
from relharness import holds, pid_holds  # noqa: E402,F401


def require(*variables):
    """Exits with a note when a built file is missing: those named, or by
    default the window's, its probe's and the simulator's."""
    for variable in variables or ("HYGROBENCH_EXE", "HYGROBENCH_PROBE", "HYGROBENCH_SIM"):
        path = os.environ.get(variable, "")
        if not path or not os.path.exists(path):
            sys.exit(f"{variable} does not name a built file ({path!r}); run scripts/bench.sh")


@contextlib.contextmanager
def rig(*sim_args, wrap=None):
    """A simulator and the tool with COM4 open on it, in a temporary directory
    (wrap: as for App, the command that starts the tool)."""
    require()
    workdir = tempfile.mkdtemp(prefix="hygrobench-bench-")
    sim = app = None
    try:
        sim = Sim(workdir, *sim_args)
        app = App(workdir, sim.link, wrap=wrap)
        yield sim, app
    finally:
        if app:
            app.stop()
        if sim:
            sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)


def percentile(values, p):
    """The nearest-rank p-th percentile of values (not empty)."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))  # ceiling of n * p / 100
    return ordered[int(rank) - 1]
