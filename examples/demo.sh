#!/usr/bin/env bash
# The demo: builds a small file system from examples/files with -createfs, runs
# examples/example_script.txt on it (texture replaced with its old hash text, a
# compressed file added to zdata_03.big, files extracted with a placeholder, one
# deleted), then lists the result with -l and -ld.
#
#   examples/demo.sh build/vestrak        (what `make demo` runs)
#
# Everything happens in a fresh work directory, build/demo (or $DEMO_DIR).
set -euo pipefail
bin=$(realpath "${1:?usage: demo.sh path/to/vestrak}")
examples=$(cd "$(dirname "$0")" && pwd)
work=${DEMO_DIR:-$(dirname "$bin")/demo}

rm -rf "$work"
mkdir -p "$work"
cp -r "$examples/files" "$examples/mods" "$examples/example_script.txt" "$work/"
cd "$work"

run() {
  printf '\n===== vestrak %s\n' "$*"
  "$bin" "$@"
}

run -createfs fs 'files/*'
run example_script.txt
run -l fs
# Every entry agrees with fifa.fat, so -ld ends with "Nothing found at ...".
run -ld fs || true
printf '\n===== extracted files\n'
ls extracted
printf '\n===== hash text of the new kit in the file system\n'
"$bin" -e fs kit_home.fsh kit_now.fsh > /dev/null
tr -c '[:print:]' '\n' < kit_now.fsh | grep '^kit_home,'
