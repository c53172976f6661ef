#!/usr/bin/env bash
# Whole-process timing of the common runs with two builds of vestrak, to show
# that a change to the code's structure costs no speed. The runs, on a file
# system of 3,000 entries (about 200 MiB, made once by -createfs): a script that
# adds, replaces in place, replaces larger (a rewrite), extracts and deletes 300
# entries; -a, -r, -e and -del of one file; -l into a list file; --list --json;
# -fix; --verify; -compress of 100 files. Each run starts from a fresh copy
# (not timed); the two builds take turns, and the best of ROUNDS runs counts.
#
#   bench/compare_runs.sh path/to/old/vestrak path/to/new/vestrak
#
# Prints one line per run: seconds with each build and new / old in percent.
set -euo pipefail

OLD=$(realpath "$1")
NEW=$(realpath "$2")
ROUNDS=${ROUNDS:-5}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vestrak-compare.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

echo "making the file system in $WORK ..." >&2
mkdir src more packs
for i in $(seq -w 0 2999); do head -c $((RANDOM * 2 + 4096)) /dev/urandom >"src/e$i.dat"; done
"$OLD" -createfs pristine 'src/*' >/dev/null
{
  echo "mountfs fs"
  echo "fshhashing off"
  for i in $(seq 0 299); do
    n=$(printf '%04d' $((i * 10)))
    case $((i % 5)) in
      0) head -c 4096 /dev/urandom >"more/e$n.dat"; echo "-r e$n.dat, more/e$n.dat" ;;
      1) head -c 200000 /dev/urandom >"more/e$n.dat"; echo "-r e$n.dat, more/e$n.dat" ;;
      2) head -c 5000 /dev/urandom >"more/new$n.dat"; echo "-a new$n.dat, more/new$n.dat" ;;
      3) echo "-e e$n.dat, out/e$n.dat" ;;
      4) echo "-del e$n.dat" ;;
    esac
  done
} >mod.txt
mkdir out
cp src/e000[0-9].dat packs/ && cp src/e00[1-9]?.dat packs/
head -c 100000 /dev/urandom >one.dat

now() { date +%s.%N; }
# Seconds of one run: a fresh copy of the file system, then the run.
timed_run() {
  local bin=$1
  shift
  rm -rf fs packs_run out/*
  cp -r pristine fs
  cp -r packs packs_run
  local start end
  start=$(now)
  "$bin" "$@" >/dev/null 2>&1 || true
  end=$(now)
  echo "$end - $start" | bc
}

runs=(
  "script|mod.txt"
  "add|-a fs one.dat"
  "replace|-r fs src/e0100.dat"
  "extract|-e fs e0200.dat out/x.dat"
  "delete|-del fs e0300.dat"
  "list|-l fs list.txt"
  "list-json|--list fs --json"
  "fix|-fix fs"
  "verify|--verify fs"
  "compress|-compress packs_run/*.dat"
)
printf '%-10s %10s %10s %8s\n' run old_s new_s new/old
for entry in "${runs[@]}"; do
  name=${entry%%|*}
  read -r -a args <<<"${entry#*|}"
  best_old=999999 best_new=999999
  for _ in $(seq "$ROUNDS"); do
    t=$(timed_run "$OLD" "${args[@]}")
    best_old=$(echo "if ($t < $best_old) $t else $best_old" | bc)
    t=$(timed_run "$NEW" "${args[@]}")
    best_new=$(echo "if ($t < $best_new) $t else $best_new" | bc)
  done
  printf '%-10s %10.3f %10.3f %7.1f%%\n' "$name" "$best_old" "$best_new" \
    "$(echo "100 * $best_new / $best_old" | bc -l)"
done
