#!/usr/bin/env bash
# Windows: cross-built with mingw-w64, every test under wine, and the ZIP's contents.
# needs: cmake make g++-mingw-w64-x86-64 wine64 wine googletest mandoc zip unzip
source "$(dirname "$0")/../lib.sh"

echo "== Windows: cross-built with mingw-w64, tested under wine"
export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
wineboot --init >/dev/null 2>&1 && wineserver -w  # the prefix, once, before tests are listed
du -sh "$WINEPREFIX" && test -x /usr/lib/wine/wine64  # what the README says of both
cmake --workflow --preset windows
(cd build/windows && rm -f ./*.zip && cpack -G ZIP >/dev/null)
archive=$(unzip -l build/windows/brelvik-*-windows-x86_64.zip)
echo "$archive"
for file in brelvik.exe brelvik.html LICENSE.txt README.md examples/board/activity.log; do
  # Not a pipe into grep -q: unzip may then die of SIGPIPE, and pipefail fails the test.
  grep -q " brelvik-[^ ]*/$file\$" <<<"$archive" || { echo "missing from the Windows archive: $file"; exit 1; }
done
# The archive's text files as they ship: CR LF line ends, a manual made for Windows.
unpacked=$(mktemp -d)
unzip -q build/windows/brelvik-*-windows-x86_64.zip -d "$unpacked"
cmake -DDIR="$(echo "$unpacked"/brelvik-*)" -P cmake/CheckWindowsTexts.cmake
rm -rf "$unpacked"
wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
