#!/usr/bin/env bash
# The free-text search of this build against another build's, record for
# record: every record number each one's filter lets through, for a table
# of search texts, over a generated catalogue with code page 437 letters
# written into it. The other build is its freetext-bench program (build
# bench/freetext_bench_main.cpp in that tree: it uses nothing newer).
#   bench/freetext_agree.sh OTHER_FREETEXT_BENCH [SIZE] [--keep]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
other=${1:?usage: freetext_agree.sh OTHER_FREETEXT_BENCH [SIZE] [--keep]}
size=${2:-1000000}
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-agree.XXXXXX")
[ "${3:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target freetext-bench gencat >/dev/null
ours=$build/freetext-bench

echo "generating $size products in $work ..."
"$build/gencat" "$work" "$size" --seed 11 >/dev/null
# Code page 437 letters, small and capital, in place of ASCII ones (the
# lengths stay), and one record whose name fills its field, so that its
# last letters and the vendor's first ones make a text across two fields.
# Prints that text.
across=$(python3 - "$work" <<'EOF'
import struct, sys
d = sys.argv[1]
def swap(name, pairs):
    data = open(name, 'rb').read()
    for old, new in pairs:
        assert len(old) == len(new)
        data = data.replace(old, new)
    open(name, 'wb').write(data)
    return data
dbf = swap(d + '/TOBRIX.DBF', [(b'Sweden', b'Sw\x82den'), (b'Germany', b'G\x90rmany'),
                               (b'Tampere', b'T\x84mpere'), (b'Helsinki', b'H\x8elsinki')])
swap(d + '/TOBRIX.DBT', [(b'colour', b'col\x94ur'), (b'menus', b'm\x82nus'),
                         (b'VGA', b'V\x8eA'), (b'sound', b's\x99und'), (b'graphics', b'gr\xe1phics')])
count, header, length = struct.unpack('<IHH', dbf[4:12])
# NAME is the first field and VENDOR the fourth in the generated table.
offsets, at, p = {}, 1, 32
while dbf[p] != 0x0D:
    name = dbf[p:p + 11].split(b'\0')[0].decode()
    offsets[name] = (at, dbf[p + 16])
    at += dbf[p + 16]
    p += 32
record = header + (count // 2) * length
at, width = offsets['NAME']
full = b'FULLWIDTHNAME'.ljust(width, b'Q')
with open(d + '/TOBRIX.DBF', 'r+b') as f:
    f.seek(record + at)
    f.write(full)
vat, vwidth = offsets['VENDOR']
vendor = dbf[record + vat:record + vat + vwidth]
print((b'QQ' + vendor[:4].upper()).decode('latin-1'))
EOF
)

texts=(
  DISK THE A E QZXJW "PIONEER SOFT" "YELLOWSTONE PUBLISHING" "REGISTERED USERS RECEIVE"
  disk Disk "\$29.95" "(2"
  $'COL\x94UR' $'col\x94ur' $'COL\x99UR' $'SW\x82DEN' $'SW\x90DEN' $'G\x90RMANY' $'\x82' $'\xe1'
  $'V\x8eA' $'S\x99UND'
  "$across" "          ACME" ".PROGRAM" "USA                 \$"
  "ENGINEERING         PROGRAM"
)
failed=0
for text in "${texts[@]}"; do
  "$ours" matches "$work" "$text" >"$work/ours.txt"
  "$other" matches "$work" "$text" >"$work/other.txt"
  if cmp -s "$work/ours.txt" "$work/other.txt"; then
    verdict=same
  else
    verdict=DIFFERENT
    failed=1
  fi
  printf '%-32s %8d matches   %s\n' "$(printf '%q' "$text")" "$(wc -l <"$work/ours.txt")" "$verdict"
done
exit $failed
