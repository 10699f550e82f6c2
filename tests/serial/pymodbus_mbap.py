"""pymodbus's Modbus TCP server (its socket framer, MBAP frames) on
127.0.0.1:PORT, a gateway with three sensors behind it: units 1, 23 and 247
whose holding registers 0 and 1 hold 2562 and 450, 2300 and 5523, 1999 and
1. Requests for any other unit id go unanswered. With --log FILE, each read
of a unit's registers appends a line with its unit id to FILE, so that a
benchmark can count what each master asked.

    python3 pymodbus_mbap.py PORT [--log FILE]
"""

import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
from pymodbus.transaction import ModbusSocketFramer

UNITS = {1: [2562, 450], 23: [2300, 5523], 247: [1999, 1]}


class LoggedBlock(ModbusSequentialDataBlock):
    """Registers whose every read is noted in the log, by unit id."""

    def __init__(self, unit, values, log):
        super().__init__(0, values)
        self._unit = unit
        self._log = log

    def getValues(self, address, count=1):
        self._log.write(f"{self._unit}\n")
        self._log.flush()
        return super().getValues(address, count)


def main():
    port = int(sys.argv[1])
    log = open(sys.argv[3], "a") if sys.argv[2:3] == ["--log"] else None

    def block(unit, values):
        return LoggedBlock(unit, values, log) if log else ModbusSequentialDataBlock(0, values)

    slaves = {unit: ModbusSlaveContext(hr=block(unit, values), zero_mode=True)
              for unit, values in UNITS.items()}
    StartTcpServer(context=ModbusServerContext(slaves=slaves, single=False),
                   framer=ModbusSocketFramer, address=("127.0.0.1", port),
                   ignore_missing_slaves=True, allow_reuse_address=True)


if __name__ == "__main__":
    main()
