"""sensor-sim read and written by mbpoll (libmodbus), a client no one here wrote."""

import re
import shutil
import subprocess
import sys

from simproc import Sim, skip


def mbpoll(link, *args, write=()):
    """mbpoll's exit code and its output, for one poll (or write) at 9600 8N1."""
    run = subprocess.run(["mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-0", "-1", "-o", "5",
                          *args, link, *write], capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


def values(output):
    """{register: value} from mbpoll's '[0]: 2150' lines."""
    return {int(r): int(v) for r, v in re.findall(r"^\[(\d+)\]:\s+(-?\d+)", output, re.M)}


def main():
    if shutil.which("mbpoll") is None:
        skip("mbpoll is not installed (Debian package mbpoll)")
    exe = sys.argv[1]
    with Sim(exe, "--address", "7", "--temp", "21.5", "--hum", "55.25") as sim:
        code, out = mbpoll(sim.link, "-a", "7", "-r", "0", "-c", "2")
        assert code == 0 and values(out) == {0: 2150, 1: 5525}, out
        code, out = mbpoll(sim.link, "-a", "7", "-t", "3", "-r", "1", "-c", "1")
        assert code == 0 and values(out) == {1: 5525}, out

        # Calibration -80 (65456 as an unsigned register) through a write of its own.
        code, out = mbpoll(sim.link, "-a", "7", "-r", "2560", write=["65456"])
        assert code == 0, out
        code, out = mbpoll(sim.link, "-a", "7", "-r", "0", "-c", "2")
        assert code == 0 and values(out) == {0: 2070, 1: 5525}, out

        code, out = mbpoll(sim.link, "-a", "7", "-r", "2", "-c", "1")
        assert code != 0 and "Illegal data address" in out, out

        # A reply with a broken CRC is refused by the client, the next one accepted.
        sim.command("fault-once bad-crc")
        code, out = mbpoll(sim.link, "-a", "7", "-r", "0", "-c", "2", "-o", "1")
        assert code != 0 and not values(out), out
        code, out = mbpoll(sim.link, "-a", "7", "-r", "0", "-c", "2")
        assert code == 0 and values(out) == {0: 2070, 1: 5525}, out
    print("mbpoll read, wrote and was refused as expected")


if __name__ == "__main__":
    main()
