#!/bin/sh
# Address map of a module for the crash report: QzAddressMap.sh <nm> <module> <map>.
# See QzAddressMap.cmake for the line format.
set -e
nm_tool=$1
module=$2
map=$3
tmp="$map.tmp.$$"
trap 'rm -f "$tmp" "$tmp.nm"' EXIT
"$nm_tool" -C -n -S --defined-only "$module" > "$tmp.nm"
awk '
function hexval(s,    i, v) {
  v = 0
  s = tolower(s)
  for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
  return v
}
{
  # address [size] type name...
  addr = $1; size = ""; type = $2; rest = 3
  if (length($2) > 1) { size = $2; type = $3; rest = 4 }
  if (type !~ /^[TtWwi]$/) next
  a = hexval(addr)
  if (a >= 4294967296) next          # beyond 8 digits: the reader could not place it
  line = $0
  # The name is everything after the type letter (it may hold blanks).
  sub(/^[0-9a-fA-F]+ ([0-9a-fA-F]+ )?[A-Za-z] /, "", line)
  if (length(line) > 244) line = substr(line, 1, 244)
  printf "%08x %s\r\n", a, line
  if (size != "") { e = a + hexval(size); if (e > end) end = e }
  if (a > end) end = a
}
END {
  if (end > 0 && end < 4294967296) printf "%08x (end of code)\r\n", end
}' "$tmp.nm" > "$tmp"
mv -f "$tmp" "$map"
