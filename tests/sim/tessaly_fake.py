#!/usr/bin/env python3
"""A fake instrument for the firmware upgrader, on a pseudo-terminal.

It answers the upgrader's native and Modbus ASCII frames, checks and unpacks
the DLE and nibble data frames into a memory image file and logs every frame
it receives, one line each: "<number> <kind> <ok|bad> <hex bytes>".

It is test tooling and shares no code with the upgrader: framing, checks and
constants are written here from the protocol, not taken from the program.
"""
import argparse
import configparser
import os
import select
import sys
import termios
import time
import tty

IMAGE_SIZE = 0x80000

DEFAULTS = {
    "reset_code": "31415",
    "modbus_reset_value": "A55A",
    "step3_bytes": "5AC3",
    "step6_bytes": "A53C9669",
}


def parse_numbers(text):
    """'1-3,7,9-' -> predicate over 1-based frame numbers."""
    ranges = []
    for part in filter(None, (text or "").split(",")):
        if "-" in part:
            lo, hi = part.split("-", 1)
            ranges.append((int(lo), int(hi) if hi else None))
        else:
            ranges.append((int(part), int(part)))
    return lambda n: any(lo <= n and (hi is None or n <= hi) for lo, hi in ranges)


def parse_timed(text):
    """'6:300,9:10' -> {frame number: milliseconds}."""
    out = {}
    for part in filter(None, (text or "").split(",")):
        number, _, ms = part.partition(":")
        out[int(number)] = int(ms or "0")
    return out


def read_constants(ini_path):
    values = dict(DEFAULTS)
    if ini_path and os.path.exists(ini_path):
        cp = configparser.ConfigParser(interpolation=None, strict=False)
        with open(ini_path, encoding="latin-1") as f:
            cp.read_string(f.read())
        for section in cp.sections():
            if section.upper() != "GENERAL":
                continue
            for key in DEFAULTS:
                if cp.has_option(section, key):
                    values[key] = cp.get(section, key).strip().strip('"')
    return values


def native_frame(text):
    body = b"\x02" + text + b"\x03"
    x = 0
    for b in body:
        x ^= b
    return body + bytes([x])


def lrc(data):
    return (-sum(data)) & 0xFF


def modbus_frame(data):
    return b":" + (data.hex().upper() + "%02X" % lrc(data)).encode() + b"\r\n"


def dle_checksum(data):
    c = 0
    for b in data:
        c ^= b
        c = ((c << 1) | (c >> 7)) & 0xFF
    return c


class Fake:
    def __init__(self, args):
        self.args = args
        self.constants = read_constants(args.ini)
        self.mute = parse_numbers(args.mute)
        self.bad_check = parse_numbers(args.bad_check)
        self.error_reply = parse_numbers(args.error_reply)
        self.repeat = parse_timed(args.repeat)
        self.late = parse_timed(args.late)
        self.join = parse_numbers(args.join)
        self.noise = parse_numbers(args.noise)
        self.noise_every = args.noise_every / 1000.0
        self.noise_at = None  # next time a noise byte goes out, while it trickles
        self.later = []  # (time, bytes) still to send
        self.count = 0
        self.image = bytearray(b"\xff" * IMAGE_SIZE)
        self.buf = b""
        self.serial_replies = 0
        self.fd = os.open(args.pty, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attrs = termios.tcgetattr(self.fd)
        attrs[3] &= ~termios.ECHO
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
        self.log = open(args.log, "a", buffering=1) if args.log else None
        if args.image:
            self.save_image()

    def save_image(self):
        tmp = self.args.image + ".tmp"
        with open(tmp, "wb") as f:
            f.write(self.image)
        os.replace(tmp, self.args.image)

    def note(self, kind, ok, raw):
        if self.log:
            self.log.write("%d %s %s %s\n" % (self.count, kind, "ok" if ok else "bad", raw.hex()))

    def send(self, data):
        os.write(self.fd, data)

    # --- frame splitting ---
    def next_frame(self):
        b = self.buf
        while b and b[0] not in (0x02, 0x10, ord(":")):
            b = b[1:]
        self.buf = b
        if not b:
            return None
        if b[0] == 0x02:
            end = b.find(b"\x03", 1)
            if end < 0 or len(b) < end + 2:
                return None
            frame, self.buf = b[: end + 2], b[end + 2 :]
            return ("native", frame)
        if b[0] == ord(":"):
            end = b.find(b"\n")
            if end < 0:
                return None
            frame, self.buf = b[: end + 1], b[end + 1 :]
            return ("modbus", frame)
        # DLE STX ... DLE ETX check
        if len(b) < 2:
            return None
        if b[1] != 0x02:
            self.buf = b[1:]
            return self.next_frame()
        i = 2
        while True:
            if i + 1 >= len(b):
                return None
            if b[i] == 0x10:
                if b[i + 1] == 0x10:
                    i += 2
                    continue
                if b[i + 1] == 0x03:
                    if i + 2 >= len(b):
                        return None
                    end = i + 3
                    if b[i + 2] == 0x10:
                        if i + 3 >= len(b):
                            return None
                        end = i + 4
                    frame, self.buf = b[:end], b[end:]
                    return ("dle", frame)
            i += 1

    # --- handling ---
    def handle(self, kind, raw):
        self.count += 1
        n = self.count
        if kind == "native":
            x = 0
            for v in raw[:-1]:
                x ^= v
            ok = x == raw[-1]
            content = raw[1:-2]
        elif kind == "modbus":
            text = raw[1:].rstrip(b"\r\n")
            data = bytes.fromhex(text.decode("ascii", "replace")) if len(text) % 2 == 0 else b""
            ok = len(data) >= 2 and lrc(data[:-1]) == data[-1]
            content = data[:-1]
        else:
            body = raw[2:]
            if body.endswith(b"\x10\x10") and len(body) >= 5 and body[-4:-2] == b"\x10\x03":
                check, body = 0x10, body[:-4]
            else:
                check, body = body[-1], body[:-3]
            content = body.replace(b"\x10\x10", b"\x10")
            ok = dle_checksum(content) == check
        self.note(kind, ok, raw)
        # A new frame ends the noise that stood in for the last reply.
        self.noise_at = None
        if not ok or self.mute(n):
            return
        if self.noise(n):
            self.noise_at = time.monotonic()
            return
        reply = self.reply(kind, content)
        if reply is None:
            return
        if self.error_reply(n):
            reply = native_frame(b"E001")
        if self.bad_check(n):
            reply = reply[:-1] + bytes([reply[-1] ^ 0xFF])
        if self.join(n):
            reply = reply + native_frame(b"E001")
        if n in self.late:
            self.later.append((time.monotonic() + self.late[n] / 1000.0, reply))
        else:
            self.send(reply)
        if n in self.repeat:
            self.later.append((time.monotonic() + self.repeat[n] / 1000.0, reply))

    def store(self, address, data):
        if address + len(data) <= IMAGE_SIZE:
            self.image[address : address + len(data)] = data
            if self.args.image:
                self.save_image()

    def reply(self, kind, content):
        if kind == "modbus":
            if len(content) >= 6 and content[1] == 0x10:
                return modbus_frame(content[:6])
            if len(content) >= 2 and content[1] == 0x03:
                return modbus_frame(bytes([content[0], 3, 8]) + b"\x00" * 8)
            return None
        if kind == "dle":
            if content[:1] == b"2" and len(content) >= 4:
                self.store(int.from_bytes(content[1:4], "big"), content[4:])
            return native_frame(b"E000")
        if content == b"00R63":
            self.serial_replies += 1
            if self.args.short_serial:
                return native_frame(self.args.serial.encode()[:5])
            return native_frame(self.args.serial.encode()[:9].ljust(9, b"0"))
        if content.startswith(b"00W2001_2") and len(content) >= 15:
            nib = content[9:]
            raw = bytes(((nib[i] & 0x0F) << 4) | (nib[i + 1] & 0x0F) for i in range(0, len(nib) - 1, 2))
            self.store(int.from_bytes(raw[:3], "big"), raw[3:])
        return native_frame(b"E000")

    def run(self):
        if self.args.ready:
            with open(self.args.ready, "w") as f:
                f.write("ready\n")
        while True:
            now = time.monotonic()
            due = [t for t, _ in self.later] + ([self.noise_at] if self.noise_at is not None else [])
            wait = max(0.0, min(due) - now) if due else 1.0
            r, _, _ = select.select([self.fd], [], [], min(wait, 1.0))
            now = time.monotonic()
            for item in [x for x in self.later if x[0] <= now]:
                self.later.remove(item)
                self.send(item[1])
            if self.noise_at is not None and self.noise_at <= now:
                self.send(b"\x55")
                self.noise_at = now + self.noise_every
            if not r:
                continue
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                continue
            if not chunk:
                continue
            self.buf += chunk
            while True:
                frame = self.next_frame()
                if frame is None:
                    break
                self.handle(*frame)


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--pty", required=True)
    p.add_argument("--ini")
    p.add_argument("--serial", default="TXA000123")
    p.add_argument("--log")
    p.add_argument("--image")
    p.add_argument("--ready")
    p.add_argument("--mute", help="frame numbers not answered, e.g. 1-9 or 12-")
    p.add_argument("--bad-check", help="frame numbers answered with a wrong check byte")
    p.add_argument("--error-reply", help="frame numbers answered with an error reply")
    p.add_argument("--repeat", help="frame:ms,... answered once more ms after the first reply")
    p.add_argument("--late", help="frame:ms,... answered only ms after they came")
    p.add_argument("--join", help="frame numbers answered with their reply and E001 in one write")
    p.add_argument("--noise", help="frame numbers answered with line noise, one 0x55 byte at a time, until the next frame")
    p.add_argument("--noise-every", type=int, default=1000, help="milliseconds between noise bytes")
    p.add_argument("--short-serial", action="store_true", help="answer 00R63 with a reply that is not 12 bytes")
    Fake(p.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
