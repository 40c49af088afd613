#!/bin/sh
# The peer of the index build: GNU sort, in byte order and with its default
# threads, of the seven index files' keys that `table-bench keyfiles DIR`
# wrote, one file after another as the index files are built.
#   bench/sort_keys.sh DIR
set -e
for k in TYPE NAME VENDOR LIBNAME RELDATE ADDDATE DBTYPES; do
  LC_ALL=C sort "$1/keys_$k.txt" -o "$1/sorted_$k.txt"
done
