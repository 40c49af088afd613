#!/usr/bin/python3
"""Writes the texts the method tests pack, into DIR:

    python3 tests/unzip/edge_texts.py DIR

EMPTY.DAT   0 bytes
TEXT.DAT    a few KB of plain text (a shrink table that never fills)
MIXED.DAT   300 KB that reaches the methods' edges: every byte value (DLE
            among them), runs longer than any copy, blocks repeated at
            exactly each window's distance (512 to 8192 and 65536) and
            enough variety to fill a shrink table many times over
BIG.DAT     3 MB of the same kinds, for a member of several MB
"""

import os
import random
import sys

WORDS = ("the quick brown fox jumps over a lazy dog shareware disk catalogue program "
         "vendor archive registration manual printer").split()


def text(r, n):
    out = bytearray()
    while len(out) < n:
        out += (" ".join(r.choice(WORDS) for _ in range(r.randint(3, 12))) + "\r\n").encode()
    return bytes(out[:n])


def mixed(r, n):
    b = bytearray(range(256))
    while len(b) < n:
        k = r.randrange(6)
        if k == 0:
            b += bytes(r.randrange(256) for _ in range(r.randint(1, 300)))
        elif k == 1:
            b += text(r, r.randint(10, 3000))
        elif k == 2:
            d = r.randint(1, min(len(b), 70000))
            start = len(b) - d
            for i in range(r.randint(2, 2000)):
                b.append(b[start + i])
        elif k == 3:
            b += bytes([r.choice((0, 32, 144, 255, r.randrange(256)))]) * r.randint(1, 700)
        else:
            # A block of noise and the same block again, a window's width on.
            width = r.choice((512, 1024, 2048, 4096, 8192, 65536))
            block = bytes(r.randrange(256) for _ in range(width))
            b += block + block[:r.randint(3, 400)]
    return bytes(b[:n])


def main(out):
    r = random.Random(1994)
    files = {"EMPTY.DAT": b"", "TEXT.DAT": text(r, 6000), "MIXED.DAT": mixed(r, 300_000),
             "BIG.DAT": mixed(r, 3_000_000)}
    os.makedirs(out, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
