#!/usr/bin/env bash
# Whole-process timing of --backup and --dry-run against the plain run of one
# script that replaces 200 entries in a file system of 1 GiB (1,024 entries of
# 1 MiB in zdata_01..03.big, made by -createfs in a temporary folder): 100
# replacements of the same size (in place) and 100 of 1 MiB + 4 KiB (moved, so
# every archive is rewritten). Each run starts from a fresh copy of the file
# system (the copy is not timed); the best of ROUNDS runs counts.
#
#   bench/backup_dry_run_bench.sh [path/to/vestrak]   (default build/vestrak)
#
# Prints the seconds of each kind of run, the time to write the saved bytes
# (the package copied once more, flushed), and the two ratios the features are
# held to: backup <= 1.2 x run + writing the saved bytes; dry run < 10 % of run.
set -euo pipefail

VESTRAK=$(realpath "${1:-build/vestrak}")
ROUNDS=${ROUNDS:-3}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vestrak-backup-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

echo "making a 1 GiB file system in $WORK ..."
mkdir src more
for i in $(seq -w 0 1023); do head -c 1048576 /dev/urandom > "src/e$i.dat"; done
"$VESTRAK" -createfs pristine 'src/*' > /dev/null
rm -rf src
{
  echo "mountfs fs"
  echo "fshhashing off"
  for i in $(seq 0 199); do
    n=$(printf '%04d' $((i * 5)))
    if (( i % 2 == 0 )); then size=1048576; else size=$((1048576 + 4096)); fi
    head -c "$size" /dev/urandom > "more/e$n.dat"
    echo "-r e$n.dat, more/e$n.dat"
  done
} > mod.txt

now() { date +%s.%N; }
# Seconds of one run of vestrak with the given options, on a fresh copy.
timed_run() {
  rm -rf fs pkg && cp -r pristine fs && sync
  local start end
  start=$(now)
  "$VESTRAK" "$@" mod.txt > run.out
  end=$(now)
  grep -q "WARNINGS: 0" run.out || { cat run.out; exit 1; }
  echo "$end - $start" | bc
}
best() { printf '%s\n' "$@" | sort -g | head -1; }

runs=() backups=() dries=() writes=()
for _ in $(seq "$ROUNDS"); do
  runs+=("$(timed_run)")
  backups+=("$(timed_run --backup pkg)")
  saved=$(du -sb pkg | cut -f1)
  start=$(now); cp -r pkg pkg-copy && sync; end=$(now); rm -rf pkg-copy
  writes+=("$(echo "$end - $start" | bc)")
  dries+=("$(timed_run --dry-run)")
done
run=$(best "${runs[@]}") backup=$(best "${backups[@]}")
dry=$(best "${dries[@]}") write=$(best "${writes[@]}")

printf 'run:              %8.3f s\n' "$run"
printf 'run --backup:     %8.3f s  (package %d bytes)\n' "$backup" "$saved"
printf 'saved bytes write:%8.3f s\n' "$write"
printf 'run --dry-run:    %8.3f s\n' "$dry"
printf 'backup / (1.2 x run + write): %.3f  (at most 1)\n' "$(echo "$backup / (1.2 * $run + $write)" | bc -l)"
printf 'dry run / run:                %.3f  (under 0.1)\n' "$(echo "$dry / $run" | bc -l)"
