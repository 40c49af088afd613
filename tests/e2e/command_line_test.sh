#!/usr/bin/env bash
# The command lines of tobrix, tobrix-db, gencat and the sample disc's
# writer, and the settings and folder names a start refuses. Our own words
# begin with "-"; every other word is the DOS command line's and starts the
# browser, which here (standard input not a terminal) shows as its refusal
# to start without one.
#   command_line_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
# A catalogue table, so that a start gets as far as the terminal.
: >"$work/TOBRIX.DBF"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
no_terminal="the standard input is not a terminal"
unset TOBRIX_HOME XDG_DATA_HOME TOBRIX_CODEPAGE TOBRIX_UNPACK_LIMIT
export HOME="$work/me"

# Runs PROGRAM with the words in FOLDER, the standard input not a terminal,
# and checks the exit status, what the standard output holds and what the
# standard error holds ("" for empty). A refusal (status 2) is one line.
check() {
  local folder=$1 program=$2 words=$3 status=$4 out=$5 err=$6
  # shellcheck disable=SC2086
  (cd "$folder" && "$program" $words >"$work/out" 2>"$work/err" </dev/null)
  local got=$? what="$(basename "$program") $words"
  [ "$got" = "$status" ] || fail "$what: exit status $got, expected $status"
  if [ -n "$out" ]; then
    grep -qF -- "$out" "$work/out" || fail "$what: stdout lacks '$out': $(head -c 200 "$work/out")"
  else
    [ -s "$work/out" ] && fail "$what: stdout not empty: $(head -c 200 "$work/out")"
  fi
  if [ -n "$err" ]; then
    grep -qF -- "$err" "$work/err" || fail "$what: stderr lacks '$err': $(cat -v "$work/err")"
    [ "$status" != 2 ] || [ "$(wc -l <"$work/err")" -eq 1 ] ||
      fail "$what: stderr is not one line: $(cat -v "$work/err")"
  else
    [ -s "$work/err" ] && fail "$what: stderr not empty: $(cat -v "$work/err")"
  fi
}

# program | words | exit status | stdout holds | stderr holds
cases=(
  "tobrix|--help|0|Usage: tobrix [PATH] [/M]|"
  "tobrix|-h|0|Usage: tobrix [PATH] [/M]|"
  "tobrix|--version|0|tobrix 0.1.0|"
  "tobrix|--bogus|2||unknown option --bogus (tobrix --help lists the options)"
  "tobrix|--HELP|2||unknown option --HELP"
  "tobrix|/M --bogus|2||unknown option --bogus"
  "tobrix|-x|2||unknown option -x (tobrix --help lists the options)"
  "tobrix|-v|2||unknown option -v"
  "tobrix|-M|2||unknown option -M"
  "tobrix|-|2||unknown option - (tobrix --help"
  "tobrix|/M -x|2||unknown option -x"
  "tobrix||2||$no_terminal"
  "tobrix|/M|2||$no_terminal"
  "tobrix|/mono|2||$no_terminal"
  "tobrix|/x|2||$no_terminal"
  "tobrix|mono|2||$no_terminal"
  "tobrix|discs/SHAREWRE.ISO|2||discs/SHAREWRE.ISO: No such file or directory"
  "tobrix|--where /nowhere/SHARE.ISO|2||/nowhere/SHARE.ISO: No such file or directory"
  "tobrix|/M ./gone/|2||./gone/: No such file or directory"
  "tobrix-db|--help|0|usage: tobrix-db dump TABLE|"
  "tobrix-db|-h|0|usage: tobrix-db dump TABLE|"
  "tobrix-db|--version|0|tobrix-db 0.1.0|"
  "tobrix-db|-x|2||unknown option -x (tobrix-db --help lists the commands)"
  "tobrix-db|--bogus TOBRIX|2||unknown option --bogus"
  "tobrix-db||1||usage: tobrix-db dump TABLE"
  "gencat|--help|0|usage: gencat OUTDIR N|"
  "gencat|-h|0|usage: gencat OUTDIR N|"
  "gencat|-x|2||unknown option -x (gencat --help shows the usage)"
  "gencat|out 5 --seed|2||--seed takes a number"
  "gencat|out five|2||not a number of products: five"
  "gencat|out|2||usage: gencat OUTDIR N"
)
for c in "${cases[@]}"; do
  IFS='|' read -r program words status out err <<<"$c"
  check "$work" "$build/$program" "$words" "$status" "$out" "$err"
done

# The help texts fit an 80-column terminal (run in a folder of a short name:
# tobrix's help names the folder it was started in).
for program in tobrix tobrix-db gencat; do
  (cd "$work" && "$build/$program" --help) >"$work/help"
  long=$(awk 'length($0) > 80 { print length($0) ": " $0 }' "$work/help")
  [ -z "$long" ] || fail "$program: help lines longer than 80 columns: $long"
done

# The catalogue generators make their output folders.
"$build/gencat" "$work/made/by gencat" 3 >/dev/null 2>&1 || fail "gencat into a new folder failed"
[ -f "$work/made/by gencat/TOBRIX.DBF" ] || fail "gencat: no TOBRIX.DBF in the new folder"
/usr/bin/python3 "$source_dir/tools/make_sample_disc.py" --help >"$work/out" 2>&1 &&
  grep -qF "usage: make_sample_disc.py" "$work/out" || fail "make_sample_disc.py --help"
/usr/bin/python3 "$source_dir/tools/make_sample_disc.py" "$work/made/disc" >/dev/null 2>&1 &&
  [ -f "$work/made/disc/TOBRIX.DBF" ] || fail "make_sample_disc.py into a new folder"

# --- settings and folders a start refuses, before it makes anything ---
# A catalogue started by the program of the build folder: TOBRIX_HOME and,
# for a read-only catalogue, XDG_DATA_HOME choose the program's directory.
mkdir -p "$work/cat" "$work/ro" "$work/data"
cp "$source_dir/sample/TOBRIX.DBF" "$source_dir/sample/TOBRIX.DBT" \
  "$source_dir/sample/DBTYPES.DBF" "$work/cat/"
cp "$work/cat/"* "$work/ro/"
chmod a-w "$work/ro"
esc=$'\e' bel=$'\a'
hostile="$work/ro ${esc}]2;owned${bel}"
writable_hostile="$work/cat ${esc}]2;owned${bel}"
mkdir -p "$hostile" "$writable_hostile"
cp "$work/cat/"* "$hostile/"
cp "$work/cat/"* "$writable_hostile/"
chmod a-w "$hostile"

# folder | environment | exit status | stderr holds
settings=(
  "cat|TOBRIX_UNPACK_LIMIT=12Q|2|TOBRIX_UNPACK_LIMIT=12Q is not a size"
  "cat|TOBRIX_UNPACK_LIMIT=1e99|2|TOBRIX_UNPACK_LIMIT=1e99 is not a size"
  "cat|TOBRIX_UNPACK_LIMIT=-5|2|TOBRIX_UNPACK_LIMIT=-5 is not a size"
  "cat|TOBRIX_UNPACK_LIMIT= 12|2|is not a size"
  "cat|TOBRIX_UNPACK_LIMIT=12MB|2|is not a size"
  "cat|TOBRIX_UNPACK_LIMIT=99999999999999999999|2|TOBRIX_UNPACK_LIMIT=99999999999999999999 is too large"
  "cat|TOBRIX_UNPACK_LIMIT=17179869184G|2|is too large"
  "cat|TOBRIX_UNPACK_LIMIT=12M|2|$no_terminal"
  "cat|TOBRIX_UNPACK_LIMIT=0|2|$no_terminal"
  "cat|TOBRIX_UNPACK_LIMIT=4096|2|$no_terminal"
  "cat|TOBRIX_CODEPAGE=9|2|TOBRIX_CODEPAGE=9 is not a code page of ours"
  "cat|TOBRIX_HOME=C:\\TOBRIX|2|TOBRIX_HOME=C:\\TOBRIX is a DOS name"
  "cat|TOBRIX_HOME=d:tobrix|2|TOBRIX_HOME=d:tobrix is a DOS name"
  "cat|TOBRIX_HOME=$work/home\\index|2|is a DOS name"
  "cat|TOBRIX_HOME=$work/home|2|$no_terminal"
  "ro|XDG_DATA_HOME=C:\\DATA|2|XDG_DATA_HOME=C:\\DATA is a DOS name"
  "ro|XDG_DATA_HOME=$work/data|2|$no_terminal"
  "cat|TOBRIX_DRIVES=D=share.iso|2|TOBRIX_DRIVES: D=share.iso does not give a full path (such as D=/mnt/cdrom or D=/discs/SHARE.ISO)"
  "cat|TOBRIX_DRIVES=A=/media/floppy;e=discs\\SHARE.ISO|2|TOBRIX_DRIVES: e=discs\\SHARE.ISO does not give a full path"
  "cat|TOBRIX_DRIVES=E=|2|TOBRIX_DRIVES: E= does not give a full path"
  "cat|TOBRIX_DRIVES=;A=/media/floppy;;D=/mnt/cdrom;|2|$no_terminal"
)
for c in "${settings[@]}"; do
  IFS='|' read -r folder setting status err <<<"$c"
  before=$(cd "$work/$folder" && ls -A)
  (cd "$work/$folder" && env "$setting" "$build/tobrix" >"$work/out" 2>"$work/err" </dev/null)
  got=$?
  [ "$got" = "$status" ] || fail "$setting: exit status $got, expected $status"
  grep -qF -- "$err" "$work/err" || fail "$setting: stderr lacks '$err': $(cat -v "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$setting: stderr is not one line: $(cat -v "$work/err")"
  [ -s "$work/out" ] && fail "$setting: stdout not empty"
  # A refused DOS name makes no folder of that literal name.
  [ "$(cd "$work/$folder" && ls -A)" = "$before" ] || fail "$setting: made $(cd "$work/$folder" && ls -A)"
done
[ -e "$work/data/tobrix" ] || fail "a good XDG_DATA_HOME was not used"
check "$work/cat" "$build/tobrix-db" "dump TOBRIX" 0 '"_recno":1' ""
TOBRIX_CODEPAGE=9 check "$work/cat" "$build/tobrix-db" "dump TOBRIX" 2 "" \
  "tobrix-db: TOBRIX_CODEPAGE=9 is not a code page of ours (437, 850, 852, 866)"
TOBRIX_DRIVES='D=./share.iso' check "$work/cat" "$build/tobrix-db" "dump TOBRIX" 2 "" \
  "tobrix-db: TOBRIX_DRIVES: D=./share.iso does not give a full path"

# Folder names and settings reach the terminal with their control
# characters shown, never raw: ESC ] 2 ; ... BEL would retitle it.
# name | environment | stderr holds
shown=(
  "read-only catalogue|HOME=|ro ^[]2;owned^G is read-only"
  "TOBRIX_HOME not to be made|TOBRIX_HOME=/proc/x ${esc}]2;owned${bel}|/proc/x ^[]2;owned^G"
  "a code page setting|TOBRIX_CODEPAGE=${esc}]2;owned${bel}|TOBRIX_CODEPAGE=^[]2;owned^G"
)
for c in "${shown[@]}"; do
  IFS='|' read -r name setting err <<<"$c"
  (cd "$hostile" && env "$setting" "$build/tobrix" >"$work/out" 2>"$work/err" </dev/null)
  got=$?
  [ "$got" = 2 ] || fail "$name: exit status $got"
  grep -qF -- "$err" "$work/err" || fail "$name: stderr lacks '$err': $(cat -v "$work/err")"
  grep -q "$esc\|$bel" "$work/err" && fail "$name: raw control characters: $(cat -v "$work/err")"
done
(cd "$writable_hostile" && "$build/tobrix" --where >"$work/out" 2>&1 </dev/null)
[ "$(cat "$work/out")" = "$writable_hostile" ] ||
  fail "--where into a file: the path not as it is: $(cat -v "$work/out")"
for word in $'-\e]2;owned\a' $'--\e]2;owned\a'; do
  "$build/tobrix" "$word" >"$work/out" 2>"$work/err" </dev/null
  grep -qF "unknown option ${word:0:1}" "$work/err" && grep -qF "^[]2;owned^G" "$work/err" &&
    ! grep -q "$esc" "$work/err" || fail "a hostile word: $(cat -v "$work/err")"
done

"$build/tobrix-db" dump "$work/x${esc}]2;owned${bel}" >"$work/out" 2>"$work/err"
grep -qF "x^[]2;owned^G" "$work/err" && ! grep -q "$esc" "$work/err" ||
  fail "tobrix-db, a hostile table name: $(cat -v "$work/err")"

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
