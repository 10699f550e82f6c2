#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the sensor's real frames
and the texts an operator types. Run once after changing a seed; the files
are committed."""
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


def reply_input(mode, reply_len, start, t_adj, h_adj, data, flags=0):
    head = struct.pack("<bbB", mode, reply_len, flags)
    texts = b"".join(t.encode("utf-8") + b"\0" for t in (start, t_adj, h_adj))
    return head + texts + data


# Replies as the sensor sends them, with the box texts of the worked examples.
replies = {
    "two-registers": (1, 9, "0", "0", "-0.5", frame("02 03 04 0A 02 01 F4")),
    "negative-temperature": (1, 9, "0", "1.5", "0", frame("01 03 04 FF 38 01 F4")),
    "error-reading": (1, 9, "0", "0", "0", frame("01 03 04 FF FF 01 F4")),
    "limits": (1, 9, "0", "0", "0", frame("01 03 04 4E 20 4E 21")),
    "one-register": (1, 7, "1.7", "0", "0", frame("01 03 02 FF FE")),
    "negative-start": (1, 9, "-1", "0", "0", frame("01 03 04 0A 02 01 F4")),
    "start-three": (1, 9, "3", " +2e-1 ", "abc", frame("01 03 04 0A 02 01 F4")),
    "short-reply": (1, 9, "0", "0", "0", bytes.fromhex("01 03 04")),
    "address-reply": (5, 6, "0", "0", "0", frame("0A 25 02 00")),
    "write-echo": (5, 6, "0", "0", "0", frame("FA 06 0A 00 01 F4")),
    "before-any-request": (0, 0, "0", "0", "0", bytes.fromhex("00 0F 10 FF")),
}
for name, (mode, reply_len, start, t_adj, h_adj, data) in replies.items():
    write("fuzz_reply", name, reply_input(mode, reply_len, start, t_adj, h_adj, data))
# Bit 7 of the flags makes the harness write the right CRC.
write("fuzz_reply", "values-crc-mended",
      reply_input(1, 9, "0", "-0.25", "1e1", bytes.fromhex("01 03 04 80 00 7F FF 00 00"), flags=0x80))
write("fuzz_reply", "line-error", reply_input(1, 9, "0", "0", "0", b"", flags=0x03))
write("fuzz_reply", "counter-at-limit",
      reply_input(1, 9, "0", "0", "0", frame("01 03 04 FF FF FF FF"), flags=0x10))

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
                      "too-big": b"1,32768\r\n", "one-number": b"4\r\n"}.items():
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
