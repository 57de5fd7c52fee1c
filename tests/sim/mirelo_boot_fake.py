#!/usr/bin/env python3
"""A fake H8/H8S boot ROM and boot kernel on a pseudo-terminal, for tests.

It answers the bit-rate bytes, the 0x55 handshake, echoes the kernel size and
every kernel byte, then plays the kernel: checks each block frame's XOR,
answers 0xAA (or what the script says) and keeps the image in a file. Every
byte in and out goes to the log.
"""
import argparse
import os
import select
import sys
import time
import tty

CPU_FRAMES = {0: (2, 32), 1: (2, 32), 2: (3, 32), 3: (3, 32), 4: (3, 128)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--link-file", required=True, help="the slave pty path is written here when ready")
    ap.add_argument("--cpu", type=int, default=0)
    ap.add_argument("--sync-bytes", type=int, default=3)
    ap.add_argument("--sync-answer", default="00")
    ap.add_argument("--handshake-answer", default="aa")
    ap.add_argument("--kernel-end", default="aa", choices=["aa", "ff", "late-aa", "late-ff", "silent"])
    ap.add_argument("--echo-delay-ms", type=float, default=0)
    ap.add_argument("--answers", default="", help="frame:answer,... answers 11, 22, ff or silent")
    ap.add_argument("--image-out", required=True)
    ap.add_argument("--kernel-out", required=True)
    ap.add_argument("--log", required=True)
    a = ap.parse_args()

    addr_bytes, block = CPU_FRAMES[a.cpu]
    frame_len = 1 + addr_bytes + block
    script = {}
    for item in filter(None, a.answers.split(",")):
        k, v = item.split(":")
        script[int(k)] = v.lower()

    master, slave = os.openpty()
    tty.setraw(slave)
    log = open(a.log, "w", buffering=1)
    image = bytearray()
    kernel = bytearray()
    open(a.image_out, "wb").close()
    open(a.kernel_out, "wb").close()
    with open(a.link_file + ".tmp", "w") as f:
        f.write(os.ttyname(slave))
    os.rename(a.link_file + ".tmp", a.link_file)

    def send(data):
        log.write("> " + data.hex() + "\n")
        os.write(master, data)

    state = "sync"
    zeros = 0
    size = 0
    size_bytes = []
    frame = bytearray()
    frames = 0
    while True:
        r, _, _ = select.select([master], [], [], 1.0)
        if not r:
            continue
        try:
            data = os.read(master, 4096)
        except OSError:
            time.sleep(0.01)
            continue
        for b in data:
            log.write("< %02x\n" % b)
            if state == "sync":
                if b == 0:
                    zeros += 1
                    if zeros >= a.sync_bytes:
                        send(bytes.fromhex(a.sync_answer))
                        state = "handshake"
            elif state == "handshake":
                if b == 0x55:
                    send(bytes.fromhex(a.handshake_answer))
                    state = "size" if a.handshake_answer.lower() == "aa" else "dead"
            elif state == "size":
                if a.echo_delay_ms:
                    time.sleep(a.echo_delay_ms / 1000)
                send(bytes([b]))
                size_bytes.append(b)
                if len(size_bytes) == 2:
                    size = size_bytes[0] << 8 | size_bytes[1]
                    state = "kernel" if size else "frames"
            elif state == "kernel":
                if a.echo_delay_ms:
                    time.sleep(a.echo_delay_ms / 1000)
                kernel.append(b)
                with open(a.kernel_out, "wb") as f:
                    f.write(kernel)
                if len(kernel) < size:
                    send(bytes([b]))
                    continue
                state = "frames"
                if a.kernel_end == "aa":
                    send(bytes([b, 0xAA]))
                elif a.kernel_end == "ff":
                    send(bytes([b, 0xFF]))
                else:
                    send(bytes([b]))
                    if a.kernel_end != "silent":
                        time.sleep(0.05)
                        send(b"\xaa" if a.kernel_end == "late-aa" else b"\xff")
            elif state == "frames":
                frame.append(b)
                if len(frame) < frame_len:
                    continue
                check = 0
                for x in frame[1:]:
                    check ^= x
                answer = script.get(frames, "aa")
                frames += 1
                if check != frame[0]:
                    log.write("! bad checksum\n")
                    answer = "22"
                if answer == "aa":
                    offset = int.from_bytes(frame[1:1 + addr_bytes], "big")
                    end = offset + block
                    if len(image) < end:
                        image.extend(b"\xff" * (end - len(image)))
                    image[offset:end] = frame[1 + addr_bytes:]
                    with open(a.image_out, "wb") as f:
                        f.write(image)
                frame = bytearray()
                if answer != "silent":
                    send(bytes.fromhex(answer))


if __name__ == "__main__":
    sys.exit(main())
