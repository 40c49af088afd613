#!/usr/bin/env bash
# The examples of tobrix-db(1), word for word, on a copy of the sample disc:
# the disc image and the CD of the examples are the sample made into an
# image and the copy itself. Each runs and prints what it promises.
#   manual_examples_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
command -v genisoimage >/dev/null || { echo "FAIL: genisoimage is needed"; exit 1; }
command -v sqlite3 >/dev/null || { echo "FAIL: sqlite3 is needed"; exit 1; }

mkdir -p "$work/bin" "$work/disc"
ln -s "$build/tobrix-db" "$work/bin/tobrix-db"
cp -R "$source_dir/sample/." "$work/disc/"
genisoimage -quiet -R -o "$work/SHARE.ISO" "$source_dir/sample" || fail "genisoimage"

# The lines of the EXAMPLES section's example blocks, as the reader sees them.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH SEE ALSO/p' "$source_dir/man/tobrix-db.1" |
  sed -n '/^\.EX/,/^\.EE/p' | grep -v '^\.E[XE]' |
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' -e 's/\\&//g')
[ -n "$examples" ] || fail "no examples found"

while IFS= read -r line; do
  run=${line//\/discs\/SHARE.ISO/$work/SHARE.ISO}
  run=${run//\/media\/cdrom/$work/disc}
  (cd "$work/disc" && PATH="$work/bin:$PATH" bash -c "$run" >"$work/out" 2>"$work/err")
  status=$?
  case $line in
    "tobrix-db check "*)
      # The sample's archives stand in for the products' own and are
      # smaller than the catalogue says, and STOCKROOM's is left out on
      # purpose; nothing else may be wrong.
      [ "$status" -le 1 ] || fail "$line: status $status: $(cat "$work/err")"
      grep -v -e ': [0-9]* bytes, the catalogue gives [0-9]*$' -e '^STOCKRM.ZIP: missing$' \
        "$work/out" | grep . &&
        fail "$line: found more than the sizes"
      ;;
    *)
      [ "$status" -eq 0 ] || fail "$line: status $status: $(cat "$work/err")"
      ;;
  esac
  case $line in
    *" | head -n 1" | *" keys "* | *" seek "* | sqlite3*)
      [ -s "$work/out" ] || fail "$line: printed nothing"
      ;;
  esac
done <<<"$examples"
[ -s "$work/disc/LIBRARY.TXT" ] || fail "the delimited export wrote nothing"
[ -s "$work/disc/TOBRIX.csv" ] || fail "the csv export wrote nothing"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
