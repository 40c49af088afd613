#!/usr/bin/env bash
# The unzip beside the program against Info-ZIP alone, on archives of many
# tiny members (10,000 and 70,000), each unpacked into an emptied folder in
# the same run; medians of five rounds. Target: within 2 x Info-ZIP alone.
# Then a disc of 1,000 deflated archives: V's unpacking of each into an
# emptied work folder, one after another, and tobrix-db check of the whole
# disc, each against Info-ZIP's test (unzip -t) of the same archives, paired
# and interleaved (bench/measure.sh); target: at most 1.0 x, whole run. The
# peak memory of the check of 100 and of 1,000 archives shows it flat.
#   bench/unzip.sh [--keep]      (--keep leaves the generated archives)
#   disc_only=1 bench/unzip.sh   (only the disc of 1,000 archives)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
work=$(mktemp -d "${TMPDIR:-/tmp}/tobrix-unzip-bench.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
rounds=${rounds:-5}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOBRIX_TESTS=OFF >/dev/null
cmake --build "$build" -j3 --target tobrix-unzip tobrix-db >/dev/null
ours=$build/unzip
infozip=/usr/bin/unzip

# An archive of N members of a few bytes each, in a handful of folders.
make_archive() {
  python3 - "$1" "$2" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(int(sys.argv[2])):
        z.writestr("docs%d/FILE%06d.TXT" % (i % 7, i), "member %d\r\n" % i)
PY
}

# Median wall-clock seconds of unpacking with a command, into an empty folder.
median_unpack() {
  local times=() t start end
  for _ in $(seq "$rounds"); do
    rm -rf "$work/out" && mkdir "$work/out"
    start=$(date +%s.%N)
    (cd "$work/out" && "$@" >/dev/null 2>&1) || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'
}

for n in $([ -n "${disc_only:-}" ] || echo 10000 70000); do
  archive=$work/M$n.ZIP
  echo "generating $n members ..."
  make_archive "$archive" "$n"
  mine=$(median_unpack "$ours" -q "$archive" -o)
  [ "$(ls "$work/out" | wc -l)" -eq "$n" ] || echo "  (ours left $(ls "$work/out" | wc -l) files of $n)"
  peer=$(median_unpack "$infozip" -qq -o -j "$archive")
  printf '%-28s %8s s   Info-ZIP alone %8s s   ratio %5.2f   target <= 2\n' \
    "unpack $n members" "$mine" "$peer" "$(awk -v o="$mine" -v p="$peer" 'BEGIN { print o / p }')"
done

# --- a disc of 1,000 deflated archives ---
source "$root/bench/measure.sh"
disc=$work/disc
echo "generating 1,000 archives ..."
python3 - "$disc" 1000 <<'PY2'
import os, random, struct, sys, zipfile
disc, count = sys.argv[1], int(sys.argv[2])
os.makedirs(disc + "/ARCHIVES")
r = random.Random(11)
words = "shareware disk catalogue program vendor order registration manual printer".split()
names = []
for i in range(count):
    name = "PROD%04d" % i
    with zipfile.ZipFile("%s/ARCHIVES/%s.ZIP" % (disc, name), "w", zipfile.ZIP_DEFLATED) as z:
        for m in range(r.randint(3, 6)):
            text = "".join(" ".join(r.choice(words) for _ in range(10)) + "\r\n"
                           for _ in range(r.randint(30, 1500)))
            z.writestr("FILE%d.TXT" % m, text)
    names.append((name, os.path.getsize("%s/ARCHIVES/%s.ZIP" % (disc, name))))
# The catalogue: CATNAME and FILESIZE, the archives' true sizes.
fields = [(b"CATNAME", b"C", 8), (b"FILESIZE", b"N", 8)]
length = 1 + sum(f[2] for f in fields)
out = bytearray(struct.pack("<B3BIHH20x", 3, 96, 1, 1, count, 32 + 32 * len(fields) + 1, length))
for name, kind, width in fields:
    out += struct.pack("<11sc4xBB14x", name, kind, width, 0)
out += b"\r"
for name, size in names:
    out += b" " + name.encode().ljust(8) + str(size).encode().rjust(8)
open(disc + "/TOBRIX.DBF", "wb").write(bytes(out + b"\x1a"))
PY2
cat "$disc"/ARCHIVES/* >/dev/null
# Each archive into a folder of its own, all made empty in one go, as VIEW
# empties its work folder once for each archive.
view="cd '$work' && rm -rf view && mkdir view && cd view && mkdir \$(seq 1000) && n=0 &&
  for a in '$disc'/ARCHIVES/*.ZIP; do n=\$((n + 1)); '$ours' -q \"\$a\" -o -d \$n; done"
peer="for a in '$disc'/ARCHIVES/*.ZIP; do '$infozip' -tqq \"\$a\"; done"
check="'$build/tobrix-db' check '$disc/TOBRIX.DBF' '$disc/ARCHIVES'"
read -r _ vo vp vr _ vco vcp vcr <<<"$(paired "$view" "$peer")"
printf '%-28s %8s s   unzip -t %8s s   ratio %5.2f   cpu %s s / %s s   target <= 1.0\n' \
  "V of 1,000 archives" "$vo" "$vp" "$vr" "$vco" "$vcp"
read -r _ co cp cr _ cco ccp ccr <<<"$(paired "$check" "$peer")"
printf '%-28s %8s s   unzip -t %8s s   ratio %5.2f   cpu %s s / %s s   target <= 1.0\n' \
  "tobrix-db check, 1,000" "$co" "$cp" "$cr" "$cco" "$ccp"
# Peak memory of the check: 100 archives against 1,000.
mkdir -p "$work/small/ARCHIVES"
cp "$disc"/ARCHIVES/PROD00[0-9][0-9].ZIP "$work/small/ARCHIVES/"
peak() { { /usr/bin/time -f %M "$build/tobrix-db" check "$disc/TOBRIX.DBF" "$1" >/dev/null || true; } 2>&1 | tail -n 1; }
small=$(peak "$work/small/ARCHIVES")
large=$(peak "$disc/ARCHIVES")
printf '%-28s %8s KB for 100 archives, %s KB for 1,000\n' "check peak memory" "$small" "$large"
