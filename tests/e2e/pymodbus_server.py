"""pymodbus's RTU server, a Modbus peer that we did not write, on one end of a
socat pty pair: holding registers 0 and 1 hold 25.62 and 4.50, and every read
it serves is recorded.

    server = PymodbusServer(workdir, tool_end_name)   # in setUp; stop() in cleanup
    server.tool_end        the pty path the program under test opens
    server.reads           [(address, count), ...] served so far

Run as a script with --serve PORT it is the server itself (the child process).
"""

import os
import shutil
import subprocess
import sys
import threading

from harness import end_process, wait_for

TEMPERATURE = 2562  # register 0: 25.62
HUMIDITY = 450      # register 1: 4.50


def serve(port):
    """Child process: pymodbus's RTU server; prints one line per read it serves."""
    from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                    ModbusSlaveContext)
    from pymodbus.server import StartSerialServer
    from pymodbus.transaction import ModbusRtuFramer

    class CountingBlock(ModbusSequentialDataBlock):
        def getValues(self, address, count=1):
            print(f"read {address} {count}", flush=True)
            return super().getValues(address, count)

    slave = ModbusSlaveContext(hr=CountingBlock(0, [TEMPERATURE, HUMIDITY]), zero_mode=True)
    print("serving", flush=True)
    StartSerialServer(context=ModbusServerContext(slaves=slave, single=True),
                      framer=ModbusRtuFramer, port=port, baudrate=9600, timeout=0.005)


def missing():
    """Why the server cannot run here, or None."""
    try:
        import pymodbus  # noqa: F401
        import serial_asyncio  # noqa: F401
    except ImportError as error:
        return (f"{error.name} is not installed "
                "(apt-get install python3-pymodbus python3-serial-asyncio)")
    if shutil.which("socat") is None:
        return "socat is not installed (apt-get install socat)"
    return None


class PymodbusServer:
    def __init__(self, workdir, tool_end_name):
        server_end = os.path.join(workdir, "server")
        self.tool_end = os.path.join(workdir, tool_end_name)
        self.reads = []
        self._procs = []
        socat = subprocess.Popen(
            ["socat", f"pty,raw,echo=0,link={server_end}", f"pty,raw,echo=0,link={self.tool_end}"],
            stderr=subprocess.DEVNULL)
        self._procs.append(socat)
        wait_for(lambda: os.path.exists(server_end) and os.path.exists(self.tool_end),
                 what="socat's pty pair")
        server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", server_end],
                                  stdout=subprocess.PIPE, text=True)
        self._procs.append(server)
        ready = threading.Event()
        threading.Thread(target=self._collect, args=(server, ready), daemon=True).start()
        if not ready.wait(30):
            self.stop()
            raise AssertionError("pymodbus's server did not start")

    def _collect(self, server, ready):
        for line in server.stdout:
            if line.startswith("serving"):
                ready.set()
            elif line.startswith("read "):
                self.reads.append(tuple(int(x) for x in line.split()[1:]))

    def stop(self):
        for proc in reversed(self._procs):
            end_process(proc)
            if proc.stdout:
                proc.stdout.close()
        self._procs = []


if __name__ == "__main__":
    if sys.argv[1:2] == ["--serve"]:
        serve(sys.argv[2])
