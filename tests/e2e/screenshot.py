"""Photographs the real window showing live readings from the simulated sensor.

Run under a virtual X server, with the built files named as for the tests:
  HYGROBENCH_EXE=... HYGROBENCH_PROBE=... HYGROBENCH_SIM=... \
    xvfb-run -a -s "-screen 0 1024x768x24" python3 tests/e2e/screenshot.py doc/readings.png
"""

import os
import shutil
import subprocess
import sys
import tempfile

import harness
from harness import App, Sim, wait_for


def main(out):
    harness.need("HYGROBENCH_EXE", "HYGROBENCH_PROBE", "HYGROBENCH_SIM")
    if not os.environ.get("DISPLAY"):
        sys.exit("screenshot.py needs an X display (run it under xvfb-run)")
    workdir = tempfile.mkdtemp(prefix="hygrobench-shot-")
    sim = Sim(workdir, "--seed", "3", "--temp", "23.46", "--hum", "52.3")
    app = None
    try:
        app = App(workdir, sim.link, env={"QT_QPA_PLATFORM": "xcb"})
        app.click("cmdOneM")  # polling once a second at the default period
        wait_for(lambda: int(app.get("lblCounter")) >= 3 and app.get("txtValue_0") != "0",
                 what="a few readings")
        wait_for(lambda: app.get("txtState") and app.light() == "green", what="a shown reply")
        frame = app.call("geometry", name="frmMain")
        crop = f"{frame['width']}x{frame['height']}+{frame['x']}+{frame['y']}"
        subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", out], check=True)
        print(f"{out}: {crop}, showing {app.get('txtValue_0')} ℃ and {app.get('txtValue_1')} %")
    finally:
        if app:
            app.stop()
        sim.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "readings.png")
