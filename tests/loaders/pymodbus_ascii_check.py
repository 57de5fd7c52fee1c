#!/usr/bin/python3
"""Feeds one frame (hex of its bytes) to pymodbus' ASCII framer as a server
would and prints what it decoded: "unit function address value"; exits 1
when the framer accepts nothing."""
import sys

from pymodbus.factory import ServerDecoder
from pymodbus.framer.ascii_framer import ModbusAsciiFramer


def main():
    data = bytes.fromhex(sys.argv[1])
    framer = ModbusAsciiFramer(ServerDecoder())
    got = []
    framer.processIncomingPacket(data, got.append, unit=[1])
    if not got:
        return 1
    r = got[0]
    values = getattr(r, "values", None) or [getattr(r, "value", 0)]
    print(r.unit_id, r.function_code, r.address, values[0])
    return 0


if __name__ == "__main__":
    sys.exit(main())
