#!/usr/bin/python3
"""Writes the sample disc: the catalogue tables, the type table, the README
and the product archives.

    python3 tools/make_sample_disc.py [OUTDIR] [--supplement DIR]

OUTDIR defaults to sample/ beside this tools/ folder. --supplement DIR also
writes MORERECS.DBF and MORERECS.DBT (a few further products, for the merge at
start-up) into DIR; given alone, it writes only those two files. --check
writes nothing: it tells whether OUTDIR holds exactly what this script makes.

Needs nothing but Python's standard library. The output is the same byte for
byte on every run: fixed data, fixed table dates and fixed ZIP timestamps.
"""

import argparse
import filecmp
import os
import struct
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample_data"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogue as data  # noqa: E402
import old_zip  # noqa: E402

# These products' archives are packed the older ways, so that the disc has
# an archive of every method the unpacker reads; the rest are deflated.
OLDER_METHODS = {
    "BATSMITH": "stored", "BRASSKP": "shrink", "CAPQUIZ": "reduce1", "CLUBROLL": "reduce2",
    "FILEWARD": "reduce3", "GARDEN": "reduce4", "GLYPHDRW": "implode8k3", "HEARTH": "implode4k2",
    "HEXWRITE": "deflate64", "KEYWISE": "bzip2",
}

# Width of TYPE in both tables. The type picker's list box is 18 columns
# wide inside its frame, so a TYPE field wider than 18 runs over the frame.
TYPE_WIDTH = 18

# Field layout of the catalogue table: name, type, width, decimals.
CATALOGUE_FIELDS = [
    ("NAME", "C", 30, 0),
    ("CATNAME", "C", 8, 0),
    ("RELDATE", "D", 8, 0),
    ("VENDOR", "C", 35, 0),
    ("ADDDATE", "D", 8, 0),
    ("ADDRESS1", "C", 35, 0),
    ("ADDRESS2", "C", 35, 0),
    ("ADDRESS3", "C", 35, 0),
    ("GOODADDRES", "C", 1, 0),
    ("COUNTRY", "C", 20, 0),
    ("PHONES", "C", 40, 0),
    ("WEB", "C", 40, 0),
    ("TYPE", "C", TYPE_WIDTH, 0),
    ("PRICE", "C", 15, 0),
    ("FILESIZE", "N", 8, 0),
    ("DESCRIPTIO", "M", 10, 0),
    ("ADVERT", "M", 10, 0),
    ("DISKNUM", "N", 3, 0),
]

TYPE_FIELDS = [
    ("TYPE", "C", TYPE_WIDTH, 0),
    ("DEFINITION", "C", 200, 0),
]

# The supplement is laid out the way another office's export might be: its
# own field order, no WEB field and one field the catalogue does not have, so
# the merge has to match fields by name.
SUPPLEMENT_FIELDS = [
    ("NAME", "C", 30, 0),
    ("VENDOR", "C", 35, 0),
    ("TYPE", "C", TYPE_WIDTH, 0),
    ("CATNAME", "C", 8, 0),
    ("DISKNUM", "N", 3, 0),
    ("FILESIZE", "N", 8, 0),
    ("PRICE", "C", 15, 0),
    ("RELDATE", "D", 8, 0),
    ("ADDDATE", "D", 8, 0),
    ("ADDRESS1", "C", 35, 0),
    ("ADDRESS2", "C", 35, 0),
    ("ADDRESS3", "C", 35, 0),
    ("GOODADDRES", "C", 1, 0),
    ("COUNTRY", "C", 20, 0),
    ("PHONES", "C", 40, 0),
    ("ENTEREDBY", "C", 12, 0),
    ("DESCRIPTIO", "M", 10, 0),
    ("ADVERT", "M", 10, 0),
]

# Date of last update written into every table header (year - 1900, month,
# day): the day this edition of the disc was mastered.
TABLE_DATE = (99, 3, 1)

MEMO_BLOCK = 512
CRLF = "\r\n"


class DataError(Exception):
    pass


def cp437(text, what):
    try:
        return text.encode("cp437")
    except UnicodeEncodeError as e:
        raise DataError(f"{what}: {e}") from None


class MemoFile:
    """dBASE III memo file: 512-byte blocks, block 0 the header."""

    def __init__(self):
        self.blocks = bytearray(MEMO_BLOCK)

    def next_free(self):
        return len(self.blocks) // MEMO_BLOCK

    def append(self, text, what):
        """Stores a memo and returns its first block number (0 for none)."""
        if not text:
            return 0
        body = cp437(text, what)
        if b"\x1a" in body:
            raise DataError(f"{what}: memo text holds an end mark")
        first = self.next_free()
        body += b"\x1a\x1a"
        body += bytes(-len(body) % MEMO_BLOCK)
        self.blocks += body
        return first

    def to_bytes(self):
        out = bytearray(self.blocks)
        out[0:4] = struct.pack("<I", self.next_free())
        out[16] = 0x03
        return bytes(out)


def field_bytes(field, value, memo, what):
    name, ftype, width, decimals = field
    where = f"{what}, {name}"
    if ftype == "C":
        raw = cp437(value or "", where)
        if len(raw) > width:
            raise DataError(f"{where}: {len(raw)} characters, field holds {width}")
        return raw.ljust(width, b" ")
    if ftype == "N":
        text = "" if value is None else f"{value:.{decimals}f}"
        if len(text) > width:
            raise DataError(f"{where}: {text} does not fit {width} digits")
        return text.rjust(width).encode("ascii")
    if ftype == "D":
        if not value:
            return b" " * 8
        y, m, d = value
        return f"{y:04d}{m:02d}{d:02d}".encode("ascii")
    if ftype == "M":
        block = memo.append(value or "", where)
        return (str(block).rjust(width) if block else " " * width).encode("ascii")
    raise DataError(f"{where}: field type {ftype} not supported")


def table_bytes(fields, records, memo=None):
    """A dBASE III table: version 83h when it has memo fields, else 03h."""
    has_memo = any(f[1] == "M" for f in fields)
    header_len = 32 + 32 * len(fields) + 1
    record_len = 1 + sum(f[2] for f in fields)
    out = bytearray()
    out += bytes([0x83 if has_memo else 0x03, *TABLE_DATE])
    out += struct.pack("<IHH", len(records), header_len, record_len)
    out += bytes(20)
    for name, ftype, width, decimals in fields:
        out += name.encode("ascii").ljust(11, b"\0")
        out += ftype.encode("ascii") + bytes(4)
        out += bytes([width, decimals]) + bytes(14)
    out += b"\x0d"
    for rec in records:
        what = f"record {rec.get('NAME', '?')!r}"
        row = b" " + b"".join(field_bytes(f, rec.get(f[0]), memo, what) for f in fields)
        assert len(row) == record_len
        out += row
    out += b"\x1a"
    return bytes(out)


def product_record(product):
    """Flattens a product and its vendor into catalogue field values."""
    vendor = data.VENDORS[product["vendor"]]
    rec = {
        "NAME": product["name"],
        "CATNAME": product.get("catname", ""),
        "RELDATE": product.get("reldate"),
        "VENDOR": vendor["name"],
        "ADDDATE": product.get("adddate"),
        "ADDRESS1": vendor["address"][0],
        "ADDRESS2": vendor["address"][1],
        "ADDRESS3": vendor["address"][2],
        "GOODADDRES": vendor["goodaddres"],
        "COUNTRY": vendor["country"],
        "PHONES": vendor["phones"],
        "WEB": vendor.get("web", ""),
        "TYPE": product["type"],
        "PRICE": product["price"],
        "FILESIZE": product.get("filesize", 0),
        "DESCRIPTIO": memo_text(product["description"]),
        "ADVERT": memo_text(product.get("advert", "")),
        "DISKNUM": product.get("disknum", 0),
    }
    rec.update(product.get("override", {}))
    return rec


def memo_text(source):
    """Memo text from the data file: the lines of a paragraph (paragraphs are
    split by blank lines) are joined into one, as typed into a memo editor,
    and paragraphs are separated by an empty line. A line that starts with
    '|' stays a line of its own."""
    paragraphs = []
    for block in source.strip().split("\n\n"):
        lines, words = [], []
        for line in block.strip().splitlines():
            line = line.strip()
            if line.startswith("|"):
                if words:
                    lines.append(" ".join(words))
                    words = []
                lines.append(line[1:].rstrip())
            elif line:
                words.append(line)
        if words:
            lines.append(" ".join(words))
        if lines:
            paragraphs.append(CRLF.join(lines))
    return (CRLF + CRLF).join(paragraphs)


def text_file(source):
    """A document's lines with CR LF breaks, ending with a line break."""
    lines = source.splitlines()
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    indent = min((len(l) - len(l.lstrip()) for l in lines if l.strip()), default=0)
    body = CRLF.join(l[indent:].rstrip() for l in lines) + CRLF
    for line in body.split(CRLF):
        if len(line) > 78:
            raise DataError(f"line longer than 78 columns: {line!r}")
    return body


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def zip_archive(members, stamp, method="deflate"):
    """A ZIP as a DOS packer would write it: DOS attributes, one timestamp."""
    import io

    if method != "deflate":
        return old_zip.zip_bytes([(name, content, method) for name, content in members],
                                 stamp=stamp)

    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, content in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0x20  # archive bit
            z.writestr(info, content, compresslevel=9)
    return buf.getvalue()


def archive_members(product):
    vendor = data.VENDORS[product["vendor"]]
    members = []
    for name, source in data.archive_documents(product, vendor):
        raw = cp437(text_file(source), f"{product['catname']}: {name}")
        if name in product.get("ctrl_z", ()):
            raw += b"\x1a"
        members.append((name, raw))
    return members


def write_disc(outdir):
    memo = MemoFile()
    records = [product_record(p) for p in data.PRODUCTS]
    write(os.path.join(outdir, "TOBRIX.DBF"), table_bytes(CATALOGUE_FIELDS, records, memo))
    write(os.path.join(outdir, "TOBRIX.DBT"), memo.to_bytes())

    types = [{"TYPE": t, "DEFINITION": " ".join(d.split())} for t, d in data.TYPES]
    write(os.path.join(outdir, "DBTYPES.DBF"), table_bytes(TYPE_FIELDS, types))

    write(os.path.join(outdir, "README"), cp437(text_file(data.README), "README"))

    for product in data.PRODUCTS:
        if not product.get("archive", True) or not product.get("catname"):
            continue
        stamp = product.get("reldate") or product["adddate"]
        members = archive_members(product)
        catname = product["catname"].upper()
        path = os.path.join(outdir, "ARCHIVES", catname + ".ZIP")
        write(path, zip_archive(members, (*stamp, 12, 0, 0), OLDER_METHODS.get(catname, "deflate")))


def write_supplement(outdir):
    memo = MemoFile()
    records = []
    for product in data.SUPPLEMENT:
        rec = product_record(product)
        rec["ENTEREDBY"] = product.get("enteredby", "")
        records.append(rec)
    write(os.path.join(outdir, "MORERECS.DBF"), table_bytes(SUPPLEMENT_FIELDS, records, memo))
    write(os.path.join(outdir, "MORERECS.DBT"), memo.to_bytes())


def differences(made, kept):
    """Relative paths that differ between two folder trees (files whose size
    and date match are compared byte for byte too, since dates always differ)."""
    out = []
    cmp = filecmp.dircmp(made, kept)
    out += [f"missing: {n}" for n in cmp.left_only]
    out += [f"extra: {n}" for n in cmp.right_only]
    out += [f"differs: {n}" for n in cmp.diff_files]
    for sub, child in cmp.subdirs.items():
        out += [f"{kind} {sub}/{rest}" for kind, rest in
                (d.split(" ", 1) for d in differences(os.path.join(made, sub),
                                                       os.path.join(kept, sub)))]
    return out


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Write the sample catalogue disc.")
    parser.add_argument("outdir", nargs="?", help="folder for the disc (default: sample/)")
    parser.add_argument("--supplement", metavar="DIR",
                        help="also write MORERECS.DBF/.DBT into DIR (alone: only those)")
    parser.add_argument("--check", action="store_true",
                        help="compare OUTDIR with a fresh build instead of writing it")
    args = parser.parse_args(argv)
    try:
        if args.check:
            kept = args.outdir or os.path.join(here, "..", "sample")
            with tempfile.TemporaryDirectory() as made:
                write_disc(made)
                diffs = differences(made, kept)
            for d in diffs:
                print(f"make_sample_disc: {d}", file=sys.stderr)
            return 1 if diffs else 0
        if args.outdir or not args.supplement:
            write_disc(args.outdir or os.path.join(here, "..", "sample"))
        if args.supplement:
            write_supplement(args.supplement)
    except DataError as e:
        print(f"make_sample_disc: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
