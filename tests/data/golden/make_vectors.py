#!/usr/bin/env python3
"""Writes the golden vectors of the protected file format from an independent model of the
keystream, written from its definition rather than from the C++ code. Run it only to create
the vectors; they are frozen: a change of the step constants or of the layout must fail the
tests that read them.

vectors.txt lists one vector a line: name, password (hex of its 8 bytes), plain length, and
the file holding the expected protected bytes. The plain bytes are the pattern
byte[i] = (i * 131 + 17) mod 251, which tests rebuild.
"""
import pathlib

STEPS = (0x428A2F99, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5)
M = 0xFFFFFFFF


def keystream(pw):
    w = [int.from_bytes(pw[0:4], "big"), int.from_bytes(pw[4:8], "big"),
         int.from_bytes(pw[0:4], "little"), int.from_bytes(pw[4:8], "little")]
    while True:
        w = [(w[i] + STEPS[i]) & M for i in range(4)]
        x = w[0] ^ w[1] ^ w[2] ^ w[3] ^ ((w[0] * w[1]) & M) ^ ((w[2] * w[3]) & M)
        yield (x ^ (x >> 8) ^ (x >> 16) ^ (x >> 24)) & 0xFF


def plain(n):
    return bytes((i * 131 + 17) % 251 for i in range(n))


def protect(pw, data):
    ks = keystream(pw)
    check = bytes(p ^ next(ks) for p in pw)
    return check + bytes(b ^ next(ks) for b in data)


CASES = [("ascii", b"Passw0rd", n) for n in (0, 1, 7, 8, 9, 9999, 10000, 10001, 1048583)]
# A password of four kanji in CP932 ("暗号化鍵"): every byte has its high bit set.
CASES += [("kanji", "暗号化鍵".encode("cp932"), n) for n in (0, 10001)]

here = pathlib.Path(__file__).parent
lines = ["# name password-hex plain-length protected-file"]
for name, pw, n in CASES:
    assert len(pw) == 8
    out = f"{name}-{n}.bin"
    (here / out).write_bytes(protect(pw, plain(n)))
    lines.append(f"{name}-{n} {pw.hex()} {n} {out}")
(here / "vectors.txt").write_text("\n".join(lines) + "\n")
