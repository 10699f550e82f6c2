"""pymodbus's Modbus TCP server (its socket framer, MBAP frames) on
127.0.0.1:PORT, a gateway with three sensors behind it: units 1, 23 and 247
whose holding registers 0 and 1 hold 2562 and 450, 2300 and 5523, 1999 and
1. Requests for any other unit id go unanswered.

    python3 pymodbus_mbap.py PORT
"""

import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
from pymodbus.transaction import ModbusSocketFramer

UNITS = {1: [2562, 450], 23: [2300, 5523], 247: [1999, 1]}


def main():
    port = int(sys.argv[1])
    slaves = {unit: ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, values), zero_mode=True)
              for unit, values in UNITS.items()}
    StartTcpServer(context=ModbusServerContext(slaves=slaves, single=False),
                   framer=ModbusSocketFramer, address=("127.0.0.1", port),
                   ignore_missing_slaves=True, allow_reuse_address=True)


if __name__ == "__main__":
    main()
