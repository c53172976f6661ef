#!/usr/bin/env bash
# Command-line checks of the Windows executable under Wine, for what only the
# Windows build does: the registry behind the predefined variables, the console
# line end, names outside ASCII, read-only archives and files that another
# Windows process holds open.
#
# Environment: VESTRAK_EXE (vestrak.exe), HOLD_OPEN (hold_open.exe), WINE64 (the
# 64-bit Wine loader) and WINEPREFIX (a prefix made for this run; its registry is
# changed). Prints one line per case and "wine-cli: N passed, N failed" last;
# exits 1 when a case failed.
set -uo pipefail

: "${VESTRAK_EXE:?}" "${HOLD_OPEN:?}" "${WINE64:?}" "${WINEPREFIX:?}"
export WINEDEBUG=-all
# Wine reads arguments and names as UTF-8 only under a UTF-8 locale.
export LC_ALL=C.UTF-8

passed=0
failed=0
examples=$(cd "$(dirname "$0")/../../examples" && pwd)
work_root=$(mktemp -d)
trap 'rm -rf "$work_root"' EXIT

fail() {
  echo "    $*"
  case_failed=1
}

# run_case NAME FUNCTION: the function runs in a fresh directory of its own.
run_case() {
  local name=$1 body=$2
  local dir="$work_root/$name"
  mkdir -p "$dir"
  (
    case_failed=0
    cd "$dir" || exit 1
    "$body"
    exit "$case_failed"
  )
  case_failed=$?
  if [ "$case_failed" -eq 0 ]; then
    passed=$((passed + 1))
    echo "[ OK ] $name"
  else
    failed=$((failed + 1))
    echo "[FAIL] $name"
  fi
}

# vestrak ARGS...: runs the program in the current directory; stdout in out.txt
# (carriage returns kept), stderr in err.txt, exit code in $rc.
vestrak() {
  "$WINE64" "$VESTRAK_EXE" "$@" >out.txt 2>err.txt
  rc=$?
}

# Lines of out.txt without their line end.
out_lines() { tr -d '\r' <out.txt; }

expect_line() {
  out_lines | grep -qxF -- "$1" || fail "no line '$1' in the output: $(out_lines | tail -n 20)"
}

expect_clean_stderr() {
  [ ! -s err.txt ] || fail "standard error not empty: $(head -c 500 err.txt)"
}

# hold FILE: another Windows process holds FILE open without sharing until
# release is called.
hold() {
  rm -f release.flag
  "$WINE64" "$HOLD_OPEN" "$1" release.flag >held.txt 2>&1 &
  holder=$!
  for _ in $(seq 300); do
    grep -q held held.txt 2>/dev/null && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  fail "hold_open did not take $1: $(cat held.txt)"
  return 1
}

release() {
  touch release.flag
  wait "$holder"
}

case_usage_uses_console_line_ends() {
  vestrak
  [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
  expect_line "Please specify a script file"
  expect_line " vestrak.exe -compress <filename>               compress file"
  # Every console line ends with CR LF; the file ends with an empty line.
  local bare
  bare=$(grep -c $'[^\r]$' out.txt)
  [ "$bare" -eq 0 ] || fail "$bare lines end without CR LF"
  tail -c 4 out.txt | od -An -c | grep -q '\\r  \\n  \\r  \\n' || fail "no empty last line"
  expect_clean_stderr
}

case_predefined_variable_from_registry() {
  # The games' installers are 32-bit programs: their keys live in the 32-bit view.
  "$WINE64" reg add 'HKLM\Software\EA SPORTS\FIFA 06' /v 'Install Dir' \
    /d 'C:\Spiele\FIFA 06 Übersicht' /reg:32 /f >/dev/null 2>&1 || fail "reg add failed"
  printf 'trace $dir_fifa06$\r\ntrace [$dir_fm06$]\r\n' >script.txt
  vestrak script.txt
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  # The value comes out as UTF-8 bytes: the manifest's code page.
  expect_line 'C:\Spiele\FIFA 06 Übersicht'
  expect_line '[]'
  expect_clean_stderr
}

case_script_on_the_installed_game() {
  # A game "installed" on drive C: of the prefix, found through the registry.
  local game="$WINEPREFIX/drive_c/Vestrak Games/FIFA 06"
  rm -rf "$game"
  mkdir -p "$game" kits
  vestrak -createfs 'C:\Vestrak Games\FIFA 06' "$examples/files/*"
  [ -f "$game/fifa.fat" ] || { fail "no file system made: $(out_lines | tail -n 20)"; return; }
  cp "$game/zdata_01.big" big.before
  local fat_inode
  fat_inode=$(stat -c %i "$game/fifa.fat")
  "$WINE64" reg add 'HKLM\Software\EA SPORTS\FIFA 06' /v 'Install Dir' \
    /d 'C:\Vestrak Games\FIFA 06' /reg:32 /f >/dev/null 2>&1 || fail "reg add failed"
  cp "$examples/mods/kit_home.fsh" kits/home.fsh
  printf '%s\r\n' 'mountfs $dir_fifa06$' 'gametype fifa06' 'fshhashing retrieve_and_random' \
    '-r kit_home.fsh, kits\home.fsh' >firstmod.txt
  vestrak firstmod.txt
  expect_line "Mounting FS at 'C:\Vestrak Games\FIFA 06\'"
  expect_line "     (kit_home.fsh: hash retrieved 0x1a2b3c4d)"
  expect_line "  In-BIG replacing: kit_home.fsh [space: 256, size: 155]"
  expect_line "FATAL ERRORS: 0"
  cmp -s "$game/zdata_01.big" big.before && fail "archive unchanged"
  # fifa.fat is replaced by a rename, and no temporary file is left anywhere; the empty
  # fifa.fat.lock that runs take turns on stays.
  [ "$(stat -c %i "$game/fifa.fat")" != "$fat_inode" ] || fail "fifa.fat not replaced"
  local left
  left=$(ls -A "$game" | tr '\n' ' ')
  [ "$left" = "fifa.fat fifa.fat.lock zdata_01.bh zdata_01.big " ] || fail "game folder holds: $left"
  left=$(ls -A | grep '^~' | tr '\n' ' ')
  [ -z "$left" ] || fail "temporary files left: $left"
  expect_clean_stderr
}

case_write_reaches_the_registry() {
  printf 'write registry{HKEY_CURRENT_USER:Software\\Vestrak CLI:Folder}, string{D:\\Mods}\r\n' \
    >script.txt
  vestrak script.txt
  [ "$rc" -eq 0 ] || fail "exit code $rc"
  "$WINE64" reg query 'HKCU\Software\Vestrak CLI' /v Folder 2>/dev/null | tr -d '\r' |
    grep -q 'Folder *REG_SZ *D:\\Mods$' || fail "value not in the registry"
}

case_read_only_archive_is_cleared_and_changed() {
  echo one >one.txt
  echo two >'zwei-ü.txt'
  vestrak -createbig a.big one.txt
  [ -f a.big ] || { fail "no archive made: $(out_lines | tail -n 20)"; return; }
  chmod a-w a.big  # Wine shows a file without write bits as read-only
  vestrak -a a.big 'zwei-ü.txt'
  expect_line "  Adding: zwei-ü.txt"
  stat -c %A a.big | grep -q '^-rw' || fail "read-only attribute not cleared: $(stat -c %A a.big)"
  vestrak -l a.big
  expect_line "one.txt"
  expect_line "zwei-ü.txt"
  expect_clean_stderr
}

case_archive_held_by_another_process_is_left_alone() {
  echo one >one.txt
  echo two >two.txt
  vestrak -createbig a.big one.txt
  cp a.big before.big
  hold a.big || return
  vestrak -a a.big two.txt
  release
  out_lines | grep -qF "FATAL Error opening " || fail "no fatal error: $(out_lines | tail -n 20)"
  out_lines | grep -qF "a.big: file is in use" || fail "not reported in use"
  cmp -s a.big before.big || fail "archive changed"
  expect_clean_stderr
}

case_log_held_by_another_process_moves_to_the_next_number() {
  echo "someone else's" >vestrak0.log
  cp vestrak0.log before.log
  hold vestrak0.log || return
  vestrak
  release
  cmp -s vestrak0.log before.log || fail "vestrak0.log changed"
  grep -q "Initalizing parser" vestrak1.log 2>/dev/null || fail "no vestrak1.log with the run"
}

run_case usage-line-ends case_usage_uses_console_line_ends
run_case registry-variable case_predefined_variable_from_registry
run_case installed-game-script case_script_on_the_installed_game
run_case registry-write case_write_reaches_the_registry
run_case read-only-archive case_read_only_archive_is_cleared_and_changed
run_case held-archive case_archive_held_by_another_process_is_left_alone
run_case held-log case_log_held_by_another_process_moves_to_the_next_number

echo "wine-cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
