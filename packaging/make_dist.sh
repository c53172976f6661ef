#!/usr/bin/env bash
# Builds the two release packages into dist/ (what `make dist` runs):
#   dist/vestrak-<version>-windows-x86.zip     build-win32/vestrak.exe (static, 32-bit),
#       README.txt, LICENSE.txt, docs/, examples/ and the drag-and-drop helpers
#       list.cmd, unpack.cmd and verify.cmd; the documents with CR LF line ends
#   dist/vestrak-<version>-linux-x86_64.tar.gz  a static vestrak and the same documents
# The version is CMake's project version (CMakeLists.txt), the one --version prints.
# Needs build-win32/vestrak.exe (make windows-release) and build-dist/vestrak (make
# dist builds both first). The Linux package is checked before the script ends: it
# is unpacked into an empty folder and runs the demo there with nothing else.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-dist/CMakeCache.txt)
[ -n "$version" ] || { echo "make_dist.sh: no project version in build-dist/CMakeCache.txt" >&2; exit 1; }
built=$(build-dist/vestrak --version)
case "$built" in
  "Vestrak $version "*) ;;
  *) echo "make_dist.sh: build-dist/vestrak says '$built', expected version $version" >&2; exit 1 ;;
esac

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf dist
mkdir -p dist

# The documents both packages carry, into folder $1; $2 = crlf gives Windows line ends.
copy_documents() {
  local into=$1 line_ends=$2 file
  mkdir -p "$into"
  cp README.md "$into/README.txt"
  cp LICENSE "$into/LICENSE.txt"
  cp -r docs examples "$into/"
  # The documents only: the example files are data and keep their bytes.
  if [ "$line_ends" = crlf ]; then
    for file in "$into"/*.txt "$into"/*.cmd "$into"/docs/*.md "$into"/examples/README.md; do
      if [ -f "$file" ]; then sed -i 's/\r*$/\r/' "$file"; fi
    done
  fi
}

# --- Windows ---------------------------------------------------------------------
win_name=vestrak-$version-windows-x86
win=$stage/$win_name
mkdir -p "$win"
cp build-win32/vestrak.exe "$win/"
cp packaging/windows/*.cmd "$win/"
copy_documents "$win" crlf
(cd "$stage" && zip -q -r -X "$root/dist/$win_name.zip" "$win_name")

# --- Linux -----------------------------------------------------------------------
linux_name=vestrak-$version-linux-x86_64
linux=$stage/$linux_name
mkdir -p "$linux"
cp build-dist/vestrak "$linux/"
copy_documents "$linux" lf
tar -C "$stage" --owner=0 --group=0 -czf "dist/$linux_name.tar.gz" "$linux_name"

# --- check: the Linux binary alone in an empty folder ---------------------------
if ldd "$linux/vestrak" >/dev/null 2>&1; then
  echo "make_dist.sh: $linux_name/vestrak is linked dynamically" >&2
  exit 1
fi
check=$stage/check
mkdir -p "$check"
tar -C "$check" -xzf "dist/$linux_name.tar.gz"
(cd "$check" && env -i PATH=/usr/bin:/bin HOME="$check" \
  DEMO_DIR="$check/demo" bash "$linux_name/examples/demo.sh" "$linux_name/vestrak" >/dev/null)

ls -l dist
