#!/usr/bin/python3
"""Writes ZIP archives with the methods of the DOS era: shrink, reduce
(factors 1 to 4), implode (4K or 8K window, two or three trees), and also
stored, deflate, deflate64 and bzip2.

    python3 tools/old_zip.py OUT.ZIP [options] METHOD:FILE[=NAME] ...

METHOD is stored, shrink, reduce1 to reduce4, implode4k2, implode4k3,
implode8k2, implode8k3 (window and number of trees), deflate, deflate64 or
bzip2. Options: --prefix N puts N bytes of a stand-in program in front,
--comment TEXT adds an archive comment, --descriptor writes the sizes and CRC
after each member's data, --every-set gives reduce's follower sets every size
from 0 to 32 instead of the ones that compress best, --method-number N
writes the data stored but marks it with method N, --zip64 gives the sizes
and offsets in the directory in ZIP64 form.

The encoders follow PKWARE's description of the format. They are written to
be plain and to reach every corner of each method (a shrink table that fills
and is partly cleared, matches at the window's full distance, the longest
lengths), not to compress well. Needs nothing but Python's standard library;
the output is the same byte for byte on every run.
"""

import bz2
import struct
import sys
import zlib


class BitWriter:
    """Bits from the lowest bit of each byte up."""

    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, bits):
        self.acc |= value << self.count
        self.count += bits
        while self.count >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.count -= 8

    def put_msb_first(self, code, bits):
        """A code whose first bit is its highest (Huffman and Shannon-Fano codes)."""
        self.put(int(format(code, "0%db" % bits)[::-1], 2) if bits else 0, bits)

    def finish(self):
        if self.count:
            self.out.append(self.acc & 0xFF)
            self.acc = self.count = 0
        return bytes(self.out)


# --- shrink: LZW, 9 to 13 bits, partial clearing ---

def shrink(data):
    """Codes grow from 9 bits when a code needs it (256 then 1). Once the
    table is full the next code must be followed by a clearing of the
    leaves (256 then 2), whose codes are then used again, lowest first; that
    next code is always a single byte here, so the code the decoder builds
    its next entry on is never one that was cleared."""
    out = BitWriter()
    if not data:
        return out.finish()
    size = 9
    prefix, suffix = {}, {}  # code -> prefix code and last byte, for the codes in use above 256
    # prefix << 8 | byte -> code; the newest code when the decoder has made
    # two for one string (the code after a full table is not matched on)
    table = {}
    free = 257

    def emit(code):
        nonlocal size
        while code >= (1 << size):
            out.put(256, size)
            out.put(1, size)
            size += 1
        out.put(code, size)

    def next_free(start):
        c = start
        while c < 8192 and c in prefix:
            c += 1
        return c

    def clear_leaves():
        used = set(prefix.values())
        for code in [code for code in prefix if code not in used]:
            key = prefix.pop(code) << 8 | suffix.pop(code)
            if table.get(key) == code:
                del table[key]

    w = data[0]
    full = False
    for c in data[1:]:
        key = w << 8 | c
        code = None if full else table.get(key)
        if code is not None:
            w = code
            continue
        emit(w)
        if full:
            out.put(256, size)
            out.put(2, size)
            clear_leaves()
            free = next_free(257)
            full = False
        if free < 8192:
            table[key] = free
            prefix[free], suffix[free] = w, c
            free = next_free(free + 1)
            full = free >= 8192
        w = c
    emit(w)
    return out.finish()


# --- a plain LZ77 match finder for reduce, implode and deflate64 ---

def longest_common(data, a, b, most):
    """Length of the common run of data[a:] and data[b:] (a before b; the
    run may reach past b, as a copy may), at most `most`."""
    if most <= 0 or data[a] != data[b]:
        return 0
    good = 1
    while good < most:
        trial = min(good * 2, most)
        if data[a:a + trial] != data[b:b + trial]:
            bad = trial
            break
        good = trial
    else:
        return good
    while bad - good > 1:
        mid = (good + bad) // 2
        if data[a:a + mid] == data[b:b + mid]:
            good = mid
        else:
            bad = mid
    return good


def tokens(data, window, shortest, longest, allowed=lambda length, distance: True):
    """Literals (an int) and matches (length, distance), greedy, the longest
    match among a few recent places of the same two bytes, nearest first."""
    heads = {}
    i, n = 0, len(data)
    while i < n:
        best, best_distance = 0, 0
        if i + shortest <= n:
            for j in reversed(heads.get(data[i:i + 2], ())):
                distance = i - j
                if distance > window:
                    break
                length = longest_common(data, j, i, min(longest, n - i))
                if length > best and allowed(length, distance):
                    best, best_distance = length, distance
                    if length == longest:
                        break
        if best >= shortest:
            yield (best, best_distance)
            step = best
        else:
            yield data[i]
            step = 1
        # Only the first and last few places of a match are remembered.
        for k in list(range(i, min(i + step, i + 4))) + list(range(max(i + 4, i + step - 4), i + step)):
            key = data[k:k + 2]
            chain = heads.setdefault(key, [])
            chain.append(k)
            if len(chain) > 12:
                del chain[0]
        i += step


# --- reduce: DLE runs under follower sets ---

DLE = 144


def reduce(data, factor, every_set=False):
    """The inner stream: bytes, DLE 0 for a DLE byte, and DLE V [C] Y for a
    copy (V: length bits under the factor's distance bits; C when the
    length bits are all ones). V may not be 0, so a copy of 3 from within
    the last 256 bytes is sent as bytes."""
    length_bits = 8 - factor
    mask = (1 << length_bits) - 1
    window = (1 << factor) * 256
    longest = 3 + mask + 255
    inner = bytearray()
    for t in tokens(data, window, 3, longest,
                    lambda length, distance: not (length == 3 and distance <= 256)):
        if isinstance(t, int):
            inner += bytes([DLE, 0]) if t == DLE else bytes([t])
            continue
        length, distance = t
        d = distance - 1
        high, low = d >> 8, d & 0xFF
        rest = length - 3
        if rest < mask:
            inner += bytes([DLE, high << length_bits | rest, low])
        else:
            inner += bytes([DLE, high << length_bits | mask, rest - mask, low])
    # The follower sets: the commonest followers of each byte, or sets of
    # every size (byte j gets j % 33 members) filled up with other bytes.
    counts = [dict() for _ in range(256)]
    last = 0
    for c in inner:
        counts[last][c] = counts[last].get(c, 0) + 1
        last = c
    sets = []
    for j in range(256):
        ranked = sorted(counts[j], key=lambda c: (-counts[j][c], c))
        size = j % 33 if every_set else min(len(ranked), 32)
        chosen = ranked[:size]
        filler = (c for c in range(256) if c not in chosen)
        while len(chosen) < size:
            chosen.append(next(filler))
        sets.append(chosen)
    out = BitWriter()
    for j in range(255, -1, -1):
        out.put(len(sets[j]), 6)
        for c in sets[j]:
            out.put(c, 8)
    index = [{c: i for i, c in enumerate(s)} for s in sets]
    bits = [max(len(s) - 1, 0).bit_length() for s in sets]
    last = 0
    for c in inner:
        if not sets[last]:
            out.put(c, 8)
        elif c in index[last]:
            out.put(0, 1)
            out.put(index[last][c], bits[last])
        else:
            out.put(1, 1)
            out.put(c, 8)
        last = c
    return out.finish()


# --- implode: a sliding window under Shannon-Fano trees ---

def huffman_lengths(freqs, most=16):
    """Code lengths of a complete prefix code for every symbol, none longer
    than `most` (the counts are halved until it fits)."""
    import heapq
    freqs = [f + 1 for f in freqs]
    while True:
        heap = [(f, i, (i,)) for i, f in enumerate(freqs)]
        heapq.heapify(heap)
        lengths = [0] * len(freqs)
        order = len(freqs)
        while len(heap) > 1:
            fa, _, a = heapq.heappop(heap)
            fb, _, b = heapq.heappop(heap)
            for s in a + b:
                lengths[s] += 1
            heapq.heappush(heap, (fa + fb, order, a + b))
            order += 1
        if max(lengths) <= most:
            return lengths
        freqs = [(f >> 1) | 1 for f in freqs]


def shannon_fano_codes(lengths):
    """The codes the format builds from the lengths, as (code, bits) with
    the code's first bit highest."""
    order = sorted(range(len(lengths)), key=lambda i: lengths[i])
    codes = [None] * len(lengths)
    code = increment = last = 0
    for i in range(len(lengths) - 1, -1, -1):
        code += increment
        length = lengths[order[i]]
        if length != last:
            last = length
            increment = 1 << (16 - length)
        codes[order[i]] = (code >> (16 - length), length)
    return codes


def tree_bytes(lengths):
    """The stored form: a count of bytes less one, then runs of one length."""
    runs = []
    for length in lengths:
        if runs and runs[-1][0] == length and runs[-1][1] < 16:
            runs[-1][1] += 1
        else:
            runs.append([length, 1])
    return bytes([len(runs) - 1] + [(count - 1) << 4 | (length - 1) for length, count in runs])


def implode(data, window8k, literal_tree):
    """Returns the data and the general purpose flags (bit 1: 8K window,
    bit 2: three trees)."""
    window = 8192 if window8k else 4096
    low_bits = 7 if window8k else 6
    shortest = 3 if literal_tree else 2
    longest = shortest + 63 + 255
    stream = list(tokens(data, window, shortest, longest))
    literal_freq, length_freq, distance_freq = [0] * 256, [0] * 64, [0] * 64
    for t in stream:
        if isinstance(t, int):
            literal_freq[t] += 1
        else:
            length, distance = t
            length_freq[min(length - shortest, 63)] += 1
            distance_freq[(distance - 1) >> low_bits] += 1
    out = BitWriter()
    trees = []
    if literal_tree:
        trees.append(huffman_lengths(literal_freq))
    trees += [huffman_lengths(length_freq), huffman_lengths(distance_freq)]
    for lengths in trees:
        for b in tree_bytes(lengths):
            out.put(b, 8)
    codes = [shannon_fano_codes(lengths) for lengths in trees]
    literal_codes = codes[0] if literal_tree else None
    length_codes, distance_codes = codes[-2], codes[-1]
    for t in stream:
        if isinstance(t, int):
            out.put(1, 1)
            if literal_codes:
                out.put_msb_first(*literal_codes[t])
            else:
                out.put(t, 8)
            continue
        length, distance = t
        d = distance - 1
        out.put(0, 1)
        out.put(d & ((1 << low_bits) - 1), low_bits)
        out.put_msb_first(*distance_codes[d >> low_bits])
        rest = length - shortest
        out.put_msb_first(*length_codes[min(rest, 63)])
        if rest >= 63:
            out.put(rest - 63, 8)
    flags = (2 if window8k else 0) | (4 if literal_tree else 0)
    return out.finish(), flags


# --- deflate64: one block of the fixed codes, 64K window ---

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
               35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
                 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153]
DISTANCE_EXTRA = [0, 0, 0, 0] + [i // 2 for i in range(2, 30)]


def deflate64(data):
    """Fixed codes, with the copies only deflate64 has: up to 65538 bytes
    long (code 285 and 16 bits) and up to 65536 bytes back (codes 30, 31)."""
    out = BitWriter()
    out.put(1, 1)
    out.put(1, 2)

    def symbol(s):
        if s < 144:
            out.put_msb_first(0x30 + s, 8)
        elif s < 256:
            out.put_msb_first(0x190 + s - 144, 9)
        elif s < 280:
            out.put_msb_first(s - 256, 7)
        else:
            out.put_msb_first(0xC0 + s - 280, 8)

    for t in tokens(data, 65536, 3, 65538):
        if isinstance(t, int):
            symbol(t)
            continue
        length, distance = t
        if length > 258 or length < 3:
            symbol(285)
            out.put(length - 3, 16)
        else:
            code = max(i for i in range(28) if LENGTH_BASE[i] <= length)
            symbol(257 + code)
            out.put(length - LENGTH_BASE[code], LENGTH_EXTRA[code])
        code = max(i for i in range(32) if DISTANCE_BASE[i] <= distance)
        out.put_msb_first(code, 5)
        out.put(distance - DISTANCE_BASE[code], DISTANCE_EXTRA[code])
    symbol(256)
    return out.finish()


# --- the archive ---

METHODS = {"stored": 0, "shrink": 1, "reduce1": 2, "reduce2": 3, "reduce3": 4, "reduce4": 5,
           "implode4k2": 6, "implode4k3": 6, "implode8k2": 6, "implode8k3": 6,
           "deflate": 8, "deflate64": 9, "bzip2": 12}
STAMP = (1994, 6, 1, 12, 0, 0)


def compress(method, data):
    """The compressed bytes, the method number and the flags. "reduceN+every"
    is reduce with follower sets of every size."""
    every_set = method.endswith("+every")
    method = method.removesuffix("+every")
    if method == "stored":
        return data, 0, 0
    if method == "shrink":
        return shrink(data), 1, 0
    if method.startswith("reduce"):
        factor = int(method[-1])
        return reduce(data, factor, every_set), 1 + factor, 0
    if method.startswith("implode"):
        packed, flags = implode(data, method[7] == "8", method[-1] == "3")
        return packed, 6, flags
    if method == "deflate":
        z = zlib.compressobj(9, zlib.DEFLATED, -15)
        return z.compress(data) + z.flush(), 8, 0
    if method == "deflate64":
        return deflate64(data), 9, 0
    if method == "bzip2":
        return bz2.compress(data, 9), 12, 0
    raise ValueError("unknown method " + method)


def zip_bytes(members, prefix=b"", comment=b"", descriptor=False, stamp=STAMP, zip64=False):
    """An archive of (name, data, method[, method number]) members, all with
    the date and time `stamp` (year, month, day, hour, minute, second). With
    a prefix the offsets count from the start of the file, as a packer that
    made a self-extracting program would write them. With zip64 the central
    directory gives every size and offset in ZIP64 form, as for an archive
    past 4 GB."""
    year, month, day, hour, minute, second = stamp
    date = (year - 1980) << 9 | month << 5 | day
    time = hour << 11 | minute << 5 | second // 2
    out = bytearray(prefix)
    central = bytearray()
    for member in members:
        name, data, method = member[:3]
        packed, number, flags = compress(method, data)
        if len(member) > 3:
            number = member[3]
        if descriptor:
            flags |= 8
        crc = zlib.crc32(data)
        version = {0: 10, 1: 10, 6: 10, 8: 20, 9: 21, 12: 46}.get(number, 10)
        offset = len(out)
        raw = name.encode("cp437")
        sizes = (0, 0, 0) if descriptor else (crc, len(packed), len(data))
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, version, flags, number, time, date,
                           *sizes, len(raw), 0) + raw + packed
        if descriptor:
            out += struct.pack("<IIII", 0x08074B50, crc, len(packed), len(data))
        extra = b""
        fields = (len(packed), len(data), offset)
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, len(data), len(packed), offset)
            fields = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, version, version, flags, number,
                               time, date, crc, fields[0], fields[1], len(raw), len(extra), 0, 0,
                               0, 0x20, fields[2]) + raw + extra
    start = len(out)
    out += central
    count, size, at = len(members), len(central), start
    if zip64:
        record = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, at)
        out += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
        count, size, at = 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, at,
                       len(comment)) + comment
    return bytes(out)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    target, prefix, comment, descriptor, every_set, number = argv[0], b"", b"", False, False, None
    zip64 = False
    members = []
    args = iter(argv[1:])
    for arg in args:
        if arg == "--prefix":
            n = int(next(args))
            prefix = (b"MZ" + bytes(range(256)) * (n // 256 + 1))[:n]
        elif arg == "--comment":
            comment = next(args).encode("cp437")
        elif arg == "--descriptor":
            descriptor = True
        elif arg == "--zip64":
            zip64 = True
        elif arg == "--every-set":
            every_set = True
        elif arg == "--method-number":
            number = int(next(args))
        else:
            method, _, path = arg.partition(":")
            path, _, name = path.partition("=")
            if method.removesuffix("+every") not in METHODS:
                print("old_zip: unknown method " + method, file=sys.stderr)
                return 2
            with open(path, "rb") as f:
                data = f.read()
            if every_set and method.startswith("reduce"):
                method += "+every"
            member = (name or path.rsplit("/", 1)[-1], data, method)
            members.append(member + ((number,) if number is not None else ()))
    with open(target, "wb") as f:
        f.write(zip_bytes(members, prefix, comment, descriptor, zip64=zip64))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
