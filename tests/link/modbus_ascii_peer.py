#!/usr/bin/python3
"""A Modbus ASCII server on a serial device, for the link tests.

Framing, LRC checks, request decoding and the register store are pymodbus'
own (Debian's python3-pymodbus); only the byte pump is here, so the peer
needs no serial-port extension. Holding registers 0x0000 to 0xE3FF answer
reads and writes of unit --unit.

    modbus_ascii_peer.py DEVICE [--unit N] [--bad-lrc] [--preset REG=VALUE ...]

--bad-lrc spoils the LRC of every answer; --preset sets a register (both in
hexadecimal). Prints "ready" once the device is open.
"""
import argparse
import os
import sys
import tty

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusSlaveContext
from pymodbus.factory import ServerDecoder
from pymodbus.framer.ascii_framer import ModbusAsciiFramer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--bad-lrc", action="store_true")
    parser.add_argument("--preset", action="append", default=[])
    args = parser.parse_args()

    store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 0xE400), zero_mode=True)
    for preset in args.preset:
        register, value = preset.split("=")
        store.setValues(3, int(register, 16), [int(value, 16)])

    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    framer = ModbusAsciiFramer(ServerDecoder())

    def answer(request):
        response = request.execute(store)
        response.unit_id = request.unit_id
        packet = bytearray(framer.buildPacket(response))
        if args.bad_lrc:
            lrc = (int(packet[-4:-2], 16) + 1) & 0xFF
            packet[-4:-2] = b"%02X" % lrc
        os.write(fd, bytes(packet))

    print("ready", flush=True)
    while True:
        data = os.read(fd, 1024)
        if not data:
            break
        framer.processIncomingPacket(data, answer, unit=[args.unit])
        # A complete line that failed its LRC stays in the framer's buffer:
        # drop it so the next request is read.
        if b"\r\n" in framer._buffer:  # pylint: disable=protected-access
            framer.resetFrame()
    return 0


if __name__ == "__main__":
    sys.exit(main())
