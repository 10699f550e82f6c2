#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the sensor's real frames
and the texts an operator types, and the saved regression inputs of the reply
target in its input layout. Run once after changing a seed; the files are
committed."""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def crc(data):
    c = 0xFFFF
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return bytes([c & 0xFF, c >> 8])


def frame(hexbytes):
    body = bytes.fromhex(hexbytes)
    return body + crc(body)


def write(target, name, content):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


# Requests of the reply target: one register, two registers, the address read,
# the temperature calibration write.
ONE, TWO, ADDRESS, CALIBRATION = 0, 1, 2, 3
TOGETHER = 0x04   # the chunks arrive before the event loop runs
MEND_CRC = 0x80   # the harness writes the right CRC over the first reply


def lost_after(chunk):
    """The line is lost after the given chunk arrives (0: before any)."""
    return 0x08 | chunk << 4


def reply_input(request, start, t_adj, h_adj, data, flags=0, chunk=0):
    head = bytes([request | flags, chunk])
    texts = b"".join(t.encode("utf-8") + b"\0" for t in (start, t_adj, h_adj))
    return head + texts + data


# Replies as the sensor sends them, with the box texts of the worked examples.
replies = {
    "two-registers": (TWO, "0", "0", "-0.5", frame("02 03 04 0A 02 01 F4")),
    "negative-temperature": (TWO, "0", "1.5", "0", frame("01 03 04 FF 38 01 F4")),
    "error-reading": (TWO, "0", "0", "0", frame("01 03 04 FF FF 01 F4")),
    "limits": (TWO, "0", "0", "0", frame("01 03 04 4E 20 4E 21")),
    "one-register": (ONE, "1.7", "0", "0", frame("01 03 02 FF FE")),
    "negative-start": (TWO, "-1", "0", "0", frame("01 03 04 0A 02 01 F4")),
    "start-three": (TWO, "3", " +2e-1 ", "abc", frame("01 03 04 0A 02 01 F4")),
    "short-reply": (TWO, "0", "0", "0", bytes.fromhex("01 03 04")),
    "address-reply": (ADDRESS, "0", "0", "0", frame("0A 25 02 00")),
    "write-echo": (CALIBRATION, "0", "0", "0", frame("FA 06 0A 00 FF B0")),
    "two-replies": (TWO, "0", "0", "0", frame("01 03 04 0A 02 01 F4") + frame("01 03 04 0A 03 01 F5")),
    "exception-reply": (TWO, "0", "0", "0", frame("01 83 02")),
    "exception-to-address-read": (ADDRESS, "0", "0", "0", frame("0A A5 01")),
}
for name, (request, start, t_adj, h_adj, data) in replies.items():
    write("fuzz_reply", name, reply_input(request, start, t_adj, h_adj, data))
write("fuzz_reply", "values-crc-mended",
      reply_input(TWO, "0", "-0.25", "1e1", bytes.fromhex("01 03 04 80 00 7F FF 00 00"), flags=MEND_CRC))
write("fuzz_reply", "reply-in-chunks",
      reply_input(TWO, "0", "0", "0", frame("01 03 04 0A 02 01 F4"), chunk=4))
write("fuzz_reply", "chunks-together",
      reply_input(ONE, "0", "0", "0", frame("01 03 02 0A 02") + b"\x01\x03", flags=TOGETHER, chunk=3))
write("fuzz_reply", "line-lost", reply_input(TWO, "0", "0", "0", b"", flags=lost_after(0)))
write("fuzz_reply", "line-lost-mid-reply",
      reply_input(TWO, "0", "0", "0", frame("01 03 04 0A 02 01 F4"), flags=lost_after(2), chunk=5))

# Faults found by fuzzing, in the current input layout; each must keep passing.
regressions = os.path.join(ROOT, "..", "regressions", "fuzz_reply")
os.makedirs(regressions, exist_ok=True)
with open(os.path.join(regressions, "start-minus-1e19"), "wb") as f:
    f.write(reply_input(TWO, "-1e19", "0", "0", frame("02 03 04 0A 02 01 F4")))

# Texts typed into number boxes; byte 0 selects reading as Latin-1 (0) or
# UTF-8 (1); 2 takes a double's bits, 3 a decimal tie.
texts = ["0", "2", "2.9", "-0.5", "3.5", "2.5", "300", " 1e3 ", "+.5", "5.",
         "1.005", "-2.675", "abc", "", " ", "1e400", "1e-400", "0x10", "1,5"]
for i, text in enumerate(texts):
    write("fuzz_numbers", "text-%02d" % i, b"\0" + text.encode("latin-1"))
write("fuzz_numbers", "text-fullwidth", b"\1" + "１２".encode("utf-8"))
for name, value in {"double-25.62": 25.62, "double-half": 0.125, "double-neg": -455.35,
                    "double-big": 9.2233720368547758e18}.items():
    write("fuzz_numbers", name, b"\2" + struct.pack("<d", value))
write("fuzz_numbers", "tie-1.005", b"\3" + struct.pack("<IBB", 1, 0, 0))

# Settings files: the saved line and its variants.
for name, content in {"saved": b"4,19200\r\n", "zero-rate": b"3,0\r\n",
                      "extra-value": b"4,19200,7\r\n", "two-lines": b"5,9600\r\n1,2400\r\n",
                      "spaces": b" 2 2400", "negative": b"-1,-32768\r\n",
                      "too-big": b"1,32768\r\n", "one-number": b"4\r\n",
                      "byte-order-mark": b"\xef\xbb\xbf4,9600\r\n"}.items():
    write("fuzz_commset", name, content)

# Receive bookkeeping: operations 0 append (length, bytes), 1 threshold (kind,
# value), 2 take all, 3 discard, 4 ask, 5 take the event.
def threshold(n):
    return bytes([1, 0, n])


def append(data):
    return bytes([0, len(data)]) + data


reply = frame("02 03 04 0A 02 01 F4")
sequences = {
    "reply-in-two-chunks": threshold(9) + append(reply[:4]) + b"\5" + append(reply[4:])
    + b"\4\5\2",
    "threshold-lowered": append(reply[:6]) + threshold(9) + b"\5" + threshold(6) + b"\5\2",
    "request-resets": threshold(1) + append(b"\x01") + b"\3" + threshold(0) + threshold(7)
    + append(frame("01 03 02 FF FE")) + b"\5\2",
    "negative-threshold": threshold(9) + bytes([1, 1, 0xFF]) + b"\4",
}
for name, content in sequences.items():
    write("fuzz_receive_buffer", name, content)
