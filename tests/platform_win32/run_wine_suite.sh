#!/usr/bin/env bash
# Checks the Windows build after `make windows`, on Linux with Wine:
#  1. the 32-bit release build-win32/vestrak.exe: an i386 PE file (machine 0x14c)
#     that imports no DLL beyond the system's own (this machine cannot run 32-bit
#     code, so it is checked by reading it);
#  2. the Win32 platform tests (this folder, built into build-win64-tests/);
#  3. the command-line test suite (build/cli_tests from `make test`, or the binary
#     that CLI_TESTS names) against build-win64/vestrak.exe, through VESTRAK_BIN
#     and VESTRAK_RUNNER;
#  4. the Wine-only command-line checks of wine_cli_test.sh.
# Everything runs in one Wine prefix made for this run and removed afterwards.
# Exits non-zero when any step fails; the last line is the Wine checks' summary.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0

step() { printf '\n== %s\n' "$*"; }

# --- 1. the release executable -------------------------------------------------
step "32-bit release: build-win32/vestrak.exe"
exe=build-win32/vestrak.exe
pe_offset=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$exe" | tr -d ' ')
signature=$(od -An -c -j"$pe_offset" -N2 "$exe" | tr -d ' ')
if [ "$signature" = "PE" ] && [ "$machine" = "014c" ]; then
  echo "PE machine 0x$machine (i386)"
else
  echo "FAIL: not an i386 PE file (signature '$signature', machine 0x$machine)"
  status=1
fi
# DLLs that every Windows has; anything else would have to ship beside the exe.
system_dlls=" kernel32.dll advapi32.dll shell32.dll user32.dll ole32.dll msvcrt.dll "
dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
echo "imports: $(echo $dlls)"
for dll in $dlls; do
  lower=$(echo "$dll" | tr 'A-Z' 'a-z')
  case "$system_dlls" in
    *" $lower "*) ;;
    *) echo "FAIL: imports $dll, which is not a system DLL"; status=1 ;;
  esac
done

# --- Wine ----------------------------------------------------------------------
# Debian installs the 64-bit loader outside PATH, in Wine's library folder.
find_wine64() {
  local candidate
  for candidate in "$(command -v wine64 2>/dev/null || true)" /usr/lib/wine/wine64 \
    /usr/lib/x86_64-linux-gnu/wine/wine64 /usr/lib64/wine/wine64 /opt/wine-stable/bin/wine64; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
      echo "$candidate"
      return
    fi
  done
  find /usr/lib /usr/lib64 /opt -name wine64 -type f -perm -u+x 2>/dev/null | head -n 1
}
WINE64=$(find_wine64)
[ -n "$WINE64" ] || { echo "FAIL: no wine64 loader found"; exit 1; }
WINESERVER=$(dirname "$WINE64")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver)
export WINE64

prefix_root=$(mktemp -d)
export WINEPREFIX=$prefix_root/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer (there is no network), no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$prefix_root"
}
trap cleanup EXIT

step "Wine prefix $WINEPREFIX ($WINE64)"
"$WINE64" wineboot -i >/dev/null 2>&1
# One server for every program of this run, instead of one start per program:
# the one wineboot started ends first, then a persistent one takes its place.
"$WINESERVER" -w
"$WINESERVER" -p

# --- 2. platform tests ---------------------------------------------------------
step "Win32 platform tests"
cmake -S tests/platform_win32 -B build-win64-tests -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" >/dev/null
cmake --build build-win64-tests -j"$JOBS" >/dev/null
"$WINE64" build-win64-tests/platform_win32_tests.exe || status=1

# --- 3. the command-line suite -------------------------------------------------
step "Command-line tests against build-win64/vestrak.exe"
cli_tests=${CLI_TESTS:-build/cli_tests}
if [ -x "$cli_tests" ]; then
  VESTRAK_BIN=$root/build-win64/vestrak.exe VESTRAK_RUNNER=$WINE64 \
    "$cli_tests" || status=1
else
  echo "$cli_tests not built (run make test first); skipped"
fi

# --- 4. Wine-only checks -------------------------------------------------------
step "Windows command-line checks"
VESTRAK_EXE=$root/build-win64/vestrak.exe HOLD_OPEN=$root/build-win64-tests/hold_open.exe \
  bash tests/platform_win32/wine_cli_test.sh || status=1

exit "$status"
