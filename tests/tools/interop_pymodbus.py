"""sensor-sim read and written by pymodbus's RTU client, a client no one here wrote."""

import sys

from simproc import Sim, skip

try:
    from pymodbus.client import ModbusSerialClient
    from pymodbus.pdu import ExceptionResponse
    from pymodbus.transaction import ModbusRtuFramer
except ImportError as error:
    skip(f"pymodbus 3 is not importable ({error}); install python3-pymodbus")


def client(link):
    c = ModbusSerialClient(port=link, framer=ModbusRtuFramer, baudrate=9600, bytesize=8,
                           parity="N", stopbits=1, timeout=3, retries=0)
    assert c.connect(), f"cannot open {link}"
    return c


def main():
    exe = sys.argv[1]
    with Sim(exe, "--address", "7", "--temp", "-3.25", "--hum", "55.25") as sim:
        c = client(sim.link)
        try:
            r = c.read_holding_registers(0, 2, slave=7)
            assert not r.isError(), r
            assert r.registers == [0x10000 - 325, 5525], r.registers  # -3.25 as two's complement
            r = c.read_input_registers(1, 1, slave=7)
            assert not r.isError() and r.registers == [5525], r

            r = c.write_register(0x0A02, 200, slave=7)
            assert not r.isError() and (r.address, r.value) == (0x0A02, 200), r
            r = c.read_holding_registers(1, 1, slave=7)
            assert r.registers == [5725], r.registers

            r = c.read_holding_registers(0, 3, slave=7)
            assert isinstance(r, ExceptionResponse) and r.exception_code == 2, r
            r = c.read_coils(0, 1, slave=7)
            assert isinstance(r, ExceptionResponse) and r.exception_code == 1, r

            # Address change: echoed from 7, then only 9 answers.
            r = c.write_register(0x0B00, 9, slave=7)
            assert not r.isError() and r.value == 9, r
            r = c.read_holding_registers(1, 1, slave=9)
            assert not r.isError() and r.registers == [5725], r
            r = c.read_holding_registers(1, 1, slave=7)
            assert r.isError(), r

            sim.command("fault-once error-reading")
            r = c.read_holding_registers(0, 2, slave=9)
            assert not r.isError() and r.registers == [65535, 65535], r
        finally:
            c.close()
    print("pymodbus read, wrote and got exceptions as expected")


if __name__ == "__main__":
    main()
