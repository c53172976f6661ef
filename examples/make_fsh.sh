#!/usr/bin/env bash
# Writes a tiny FSH texture to standard output: one 2x2 image whose text record
# ends with the hash text given as $1; $2 is the byte its pixels are filled with.
#
#   make_fsh.sh 0x1a2b3c4d 0x11 > kit.fsh
#
# Layout (little-endian): "SHPI", file length, image count 1, "GIMX"; the image
# directory (tag "kit0", offset 24); at 24 a pixel block (code 0x7D, next block 16
# bytes on) with 12 bytes of pixels; at 40 the text block (code 0x70) whose text
# record holds "kit_home,2x2," + the hash text, padded with zeros to 111 bytes.
set -euo pipefail
hash=${1:?usage: make_fsh.sh HASHTEXT [FILLBYTE]}
fill=$(( ${2:-0x11} ))

le32() {
  printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"
  printf "\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"
}

text="kit_home,2x2,${hash}"
{
  printf 'SHPI'; le32 155; le32 1; printf 'GIMX'
  printf 'kit0'; le32 24
  le32 $((0x7D | (16 << 8)))
  for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do printf "\\x$(printf %02x "$fill")"; done
  le32 $((0x70))
  printf '%s' "$text"
  head -c $((111 - ${#text})) /dev/zero
}
