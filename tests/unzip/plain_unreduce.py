#!/usr/bin/python3
"""A deliberately plain reader of reduced ZIP members (methods 2 to 5), kept
apart from the adapter's own decoder so that the test archives are proved by
a second reading of PKWARE's description before ours is compared with them.

    python3 tests/unzip/plain_unreduce.py ARCHIVE MEMBER > DATA

Writes the member's bytes to the standard output; exits 1 when the member's
CRC does not match.
"""

import struct
import sys
import zipfile
import zlib


class Bits:
    """Bits of a byte string, the lowest bit of each byte first."""

    def __init__(self, data):
        self.data = data
        self.pos = 0

    def read(self, n):
        value = 0
        for i in range(n):
            byte = self.data[self.pos >> 3] if (self.pos >> 3) < len(self.data) else 0
            value |= ((byte >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return value


def unreduce(packed, size, factor):
    bits = Bits(packed)
    # Follower sets S(255) first, S(0) last: a 6-bit count, then the bytes.
    followers = [None] * 256
    for j in range(255, -1, -1):
        n = bits.read(6)
        followers[j] = [bits.read(8) for _ in range(n)]

    def width(n):
        # the fewest bits that can hold n - 1
        w = 0
        while (1 << w) < n:
            w += 1
        return w

    out = bytearray()
    last = 0
    state = 0
    length = 0
    v = 0
    while len(out) < size:
        s = followers[last]
        if not s:
            c = bits.read(8)
        elif bits.read(1):
            c = bits.read(8)
        else:
            c = s[bits.read(width(len(s)))]
        last = c
        if state == 0:
            if c == 144:
                state = 1
            else:
                out.append(c)
        elif state == 1:
            if c == 0:
                out.append(144)
                state = 0
            else:
                v = c
                length = v & (0xFF >> factor)
                state = 2 if length == (0xFF >> factor) else 3
        elif state == 2:
            length += c
            state = 3
        else:
            distance = ((v >> (8 - factor)) << 8) + c + 1
            for _ in range(length + 3):
                back = len(out) - distance
                out.append(out[back] if back >= 0 else 0)
            state = 0
    return bytes(out[:size])


def main(archive, member):
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(member)
    with open(archive, "rb") as f:
        f.seek(info.header_offset)
        header = f.read(30)
        name_length, extra_length = struct.unpack("<HH", header[26:30])
        f.seek(info.header_offset + 30 + name_length + extra_length)
        packed = f.read(info.compress_size)
    if not 2 <= info.compress_type <= 5:
        print("not a reduced member", file=sys.stderr)
        return 2
    data = unreduce(packed, info.file_size, info.compress_type - 1)
    sys.stdout.buffer.write(data)
    return 0 if zlib.crc32(data) == info.CRC else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
