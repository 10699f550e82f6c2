"""pymodbus's TCP server speaking RTU frames (its RTU framer), as a serial
device server does, on 127.0.0.1:PORT: one device at address 1 whose holding
registers 0 and 1 hold 25.62 and 4.50; requests for other addresses go
unanswered, as on a bus.

    python3 pymodbus_rtu_tcp.py PORT
"""

import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
from pymodbus.transaction import ModbusRtuFramer


def main():
    port = int(sys.argv[1])
    device = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [2562, 450]), zero_mode=True)
    StartTcpServer(context=ModbusServerContext(slaves={1: device}, single=False),
                   framer=ModbusRtuFramer, address=("127.0.0.1", port),
                   ignore_missing_slaves=True, allow_reuse_address=True)


if __name__ == "__main__":
    main()
