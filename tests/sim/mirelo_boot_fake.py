#!/usr/bin/env python3
"""A fake H8/H8S boot ROM and boot kernel on a pseudo-terminal, for tests.

It answers the bit-rate bytes, the 0x55 handshake, echoes the kernel size and
every kernel byte, then plays the kernel: checks each block frame's XOR,
answers 0xAA (or what the script says) and keeps the image in a file. Every
byte in and out goes to the log.

A line that is not clean: --stray puts one extra 0xAA on the line at a phase
(after the synchronisation answer, after the handshake answer, after the echo
of a kernel byte, in the pause after the kernel, ahead of a frame's answer or
as a repeat of it, both in the answer's write); --late answers a frame at once with a
stray 0xAA and gives its own answer later (after some milliseconds, or in the write of
the next frame's answer); --vanish ends the fake at a phase, as a pulled adapter does.
--hold keeps a frame (its block is written at once) and gives its answer only once a
file appears, so a test can look while the block awaits its answer.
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
    ap.add_argument("--stray", default="",
                    help="sync, handshake, kernel:N, pause, frame:N (ahead of its answer) or repeat:N (after it)")
    ap.add_argument("--late", default="",
                    help="N:MS or N:next: frame N is answered with a stray 0xAA at once and its own answer "
                         "comes MS milliseconds later, or right after the next frame's answer, in its write")
    ap.add_argument("--vanish", default="",
                    help="sync, handshake, size, kernel:N, kernel-end, pause or frame:N: the fake ends there")
    ap.add_argument("--hold", default="",
                    help="N:PATH: frame N's answer goes out only once the file PATH exists")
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

    stray_phase, _, stray_at = a.stray.partition(":")
    stray_at = int(stray_at) if stray_at else 0
    late_at, _, late_when = a.late.partition(":")
    late_at = int(late_at) if late_at else -1
    vanish_phase, _, vanish_at = a.vanish.partition(":")
    vanish_at = int(vanish_at) if vanish_at else 0
    hold_at, _, hold_path = a.hold.partition(":")
    hold_at = int(hold_at) if hold_at else -1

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

    def stray(phase, at=0):
        if stray_phase == phase and stray_at == at:
            # Its own write, a moment after what came before it.
            time.sleep(0.002)
            log.write("stray\n")
            send(b"\xaa")

    def vanish(phase, at=0):
        if vanish_phase == phase and vanish_at == at:
            log.write("vanished\n")
            log.close()
            os._exit(0)

    state = "sync"
    zeros = 0
    size = 0
    size_bytes = []
    frame = bytearray()
    frames = 0
    timed = []         # (when, bytes): answers that go out later
    with_next = b""    # an answer that goes out in the write of the next one
    held = None        # an answer kept until the hold file appears
    while True:
        wait = 0.01 if held is not None else 1.0
        if timed:
            wait = max(0.0, min(wait, timed[0][0] - time.monotonic()))
        r, _, _ = select.select([master], [], [], wait)
        while timed and timed[0][0] <= time.monotonic():
            log.write("late\n")
            send(timed.pop(0)[1])
        if held is not None and os.path.exists(hold_path):
            log.write("released\n")
            if held:
                send(held)
            held = None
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
                    vanish("sync")
                    zeros += 1
                    if zeros >= a.sync_bytes:
                        send(bytes.fromhex(a.sync_answer))
                        stray("sync")
                        state = "handshake"
            elif state == "handshake":
                if b == 0x55:
                    vanish("handshake")
                    send(bytes.fromhex(a.handshake_answer))
                    stray("handshake")
                    state = "size" if a.handshake_answer.lower() == "aa" else "dead"
            elif state == "size":
                vanish("size")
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
                vanish("kernel", len(kernel))
                kernel.append(b)
                with open(a.kernel_out, "wb") as f:
                    f.write(kernel)
                if len(kernel) < size:
                    send(bytes([b]))
                    stray("kernel", len(kernel) - 1)
                    continue
                vanish("kernel-end")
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
                if stray_phase == "pause":
                    time.sleep(0.01)
                stray("pause")
                vanish("pause")
            elif state == "frames":
                if not frame:
                    vanish("frame", frames)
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
                # A stray byte ahead of the frame's answer, in the same write:
                # on a pseudo-terminal the frame is in whole before the fake
                # can put anything on the line.
                # A repeat follows the answer in the same write: sent on its
                # own it could come after the next frame went out, where it
                # reads as that frame's answer.
                here = stray_at == frames - 1
                own = bytes.fromhex(answer) if answer != "silent" else b""
                out = b"\xaa" if stray_phase == "frame" and here else b""
                if late_at == frames - 1:
                    # A stray 0xAA where the answer was due; the answer later.
                    out = b"\xaa"
                    if late_when == "next":
                        with_next = own
                    else:
                        timed.append((time.monotonic() + int(late_when) / 1000.0, own))
                    own = b""
                out += own
                if stray_phase == "repeat" and here:
                    out += own
                if out != own:
                    log.write("stray\n")
                if with_next and late_at != frames - 1:
                    out += with_next
                    with_next = b""
                if hold_at == frames - 1:
                    log.write("held\n")
                    held = out
                    continue
                if out:
                    send(out)


if __name__ == "__main__":
    sys.exit(main())
