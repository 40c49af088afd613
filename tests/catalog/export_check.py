"""Holds tobrix-db's CSV and SQLite exports of a table against its dump.

  export_check.py TABLE.DBF DUMP.jsonl KIND FILE [--deleted] [--table NAME]

KIND is csv (FILE read with the csv module), imported (FILE a database
that sqlite3's .import --csv made of the CSV, as table NAME) or sqlite (FILE
the SQLite export, its table NAME). The fields' types come from the DBF's
own header, read here. Every record the dump has (without the deleted
ones unless --deleted) must be there, in the dump's order for csv and
imported and by record number for sqlite, with every value what the dump
gives. Prints each difference and exits 1 when there is one.
"""
import csv
import datetime
import json
import sqlite3
import struct
import sys


def fields_of(dbf):
    with open(dbf, 'rb') as f:
        head = f.read(32)
        header_length = struct.unpack('<H', head[8:10])[0]
        rest = f.read(header_length - 32)
    fields = []
    for at in range(0, len(rest) - 31, 32):
        d = rest[at:at + 32]
        if d[0] == 0x0D:
            break
        name = d[:11].split(b'\0')[0].decode('ascii')
        fields.append((name, chr(d[11]), d[16], d[17]))
    return fields


def as_text(s):
    """The dump's string as UTF-8 for other programs: no control bytes."""
    return ''.join('\ufffd' if (ord(c) < 32 and c not in '\t\r\n') or c == '\x7f' else c
                   for c in s)


def iso_date(s):
    if set(s) <= {' ', '\0', '0'} or len(s) != 8 or not s.isdigit():
        return None
    try:
        return datetime.date(int(s[:4]), int(s[4:6]), int(s[6:])).isoformat()
    except ValueError:
        return None


def expected(field, value):
    """The value the exports must hold for a dump's value; None for empty."""
    kind = field[1]
    if kind == 'C':
        return as_text(value.rstrip(' \0'))
    if kind == 'M':
        return as_text(value)
    if kind == 'D':
        return iso_date(value)
    return value  # a logical, or a number with the field's decimals, or None


def same(field, value, got, problems, where):
    _, kind, _, decimals = field
    want = expected(field, value)
    if kind == 'N':
        if want is None or got is None:
            ok = want is None and got is None
        else:
            ok = round(float(got), decimals) == round(float(want), decimals)
    else:
        ok = got == want
    if not ok:
        problems.append('%s, %s: want %r, got %r' % (where, field[0], want, got))


def csv_value(field, text):
    """A CSV cell as the values `same` compares."""
    kind = field[1]
    if kind == 'L':
        return {'true': True, 'false': False, '': None}.get(text, 'bad: ' + text)
    if kind in 'ND' and text == '':
        return None
    if kind == 'C' and text == '':
        return ''
    return text


def main():
    dbf, dump_file, kind, data = sys.argv[1:5]
    deleted = '--deleted' in sys.argv
    table = sys.argv[sys.argv.index('--table') + 1] if '--table' in sys.argv else 't'
    fields = fields_of(dbf)
    names = [f[0] for f in fields]
    with open(dump_file, encoding='utf-8') as f:
        dump = [json.loads(line) for line in f]
    want = [r for r in dump if deleted or not r['_deleted']]
    problems = []

    if kind in ('csv', 'imported'):
        if kind == 'csv':
            with open(data, encoding='utf-8', newline='') as f:
                rows = list(csv.reader(f, strict=True))
            header, rows = rows[0], rows[1:]
        else:
            db = sqlite3.connect(data)
            cursor = db.execute('SELECT * FROM "%s"' % table)
            header = [c[0] for c in cursor.description]
            rows = [list(r) for r in cursor]
        if header != names + (['_deleted'] if deleted else []):
            problems.append('header %r' % header)
        if len(rows) != len(want):
            problems.append('%d rows for %d records' % (len(rows), len(want)))
        for row, record in zip(rows, want):
            where = 'record %d' % record['_recno']
            if len(row) != len(header):
                problems.append('%s: %d values' % (where, len(row)))
                continue
            for i, field in enumerate(fields):
                same(field, record[field[0]], csv_value(field, row[i]), problems, where)
            if deleted and row[-1] != ('true' if record['_deleted'] else 'false'):
                problems.append('%s: _deleted %r' % (where, row[-1]))
    else:
        db = sqlite3.connect(data)
        cursor = db.execute('SELECT * FROM "%s" ORDER BY recno' % table)
        header = [c[0] for c in cursor.description]
        rows = list(cursor)
        if header != ['recno'] + names + (['_deleted'] if deleted else []):
            problems.append('columns %r' % header)
        want = sorted(want, key=lambda r: r['_recno'])
        if len(rows) != len(want):
            problems.append('%d rows for %d records' % (len(rows), len(want)))
        for row, record in zip(rows, want):
            where = 'record %d' % record['_recno']
            if row[0] != record['_recno']:
                problems.append('%s: recno %r' % (where, row[0]))
            for i, field in enumerate(fields):
                got = row[i + 1]
                if field[1] == 'L' and got is not None:
                    got = {1: True, 0: False}.get(got, 'bad: %r' % got)
                if field[1] == 'C' and got is None:
                    got = 'NULL'
                same(field, record[field[0]], got, problems, where)
            if deleted and row[-1] != (1 if record['_deleted'] else 0):
                problems.append('%s: _deleted %r' % (where, row[-1]))

    for p in problems[:20]:
        print(kind + ': ' + p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
