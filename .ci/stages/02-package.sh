#!/usr/bin/env bash
# The manual page checked, the release build installed, and its Debian package linted.
# needs: cmake make g++ mandoc groff-base man-db dpkg dpkg-dev file lintian
source "$(dirname "$0")/../lib.sh"

echo "== manual page, install and Debian package"
mandoc -Tlint -Wwarning docs/brelvik.1
test -z "$(groff -ww -man -Tutf8 docs/brelvik.1 2>&1 >/dev/null)"
# The examples paste: man shows them in plain ASCII (no typographic quotes or dashes).
examples=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l docs/brelvik.1 2>/dev/null | sed -n '/^EXAMPLES/,/^NOTES/p')
grep -q 'brelvik logs/activity.log' <<<"$examples"
if LC_ALL=C grep -n '[^ -~]' <<<"$examples"; then echo "the manual's examples are not plain ASCII"; exit 1; fi
cmake --preset release >/dev/null
cmake --build --preset release
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
test -x "$prefix/bin/brelvik" && test -f "$prefix/share/man/man1/brelvik.1.gz"
man -l "$prefix/share/man/man1/brelvik.1.gz" >/dev/null
rm -rf "$prefix"
(cd build/release && rm -f ./*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/release/brelvik_*_amd64.deb)
dpkg-deb -c "$deb" >build/release/deb-contents.txt
cat build/release/deb-contents.txt
awk '{print $6}' build/release/deb-contents.txt >build/release/deb-files.txt
for file in ./usr/bin/brelvik ./usr/share/man/man1/brelvik.1.gz ./usr/share/doc/brelvik/README.md \
    ./usr/share/doc/brelvik/copyright ./usr/share/doc/brelvik/changelog.gz \
    ./usr/share/doc/brelvik/examples/board/activity.log ./usr/share/doc/brelvik/examples/logrotate/brelvik \
    ./usr/share/doc/brelvik/examples/systemd/brelvik-bulletins.service \
    ./usr/share/doc/brelvik/examples/systemd/brelvik-bulletins.timer \
    ./usr/share/doc/brelvik/docs/example-bulletin.png; do
  grep -qx "$file" build/release/deb-files.txt || { echo "missing from the package: $file"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Architecture Depends Section Maintainer
lintian_status=0
lintian --fail-on error,warning "$deb" >build/release/lintian.txt 2>&1 || lintian_status=$?
grep -v 'running with root privileges is not recommended' build/release/lintian.txt || true
((lintian_status == 0)) || { echo "lintian finds errors or warnings in the package"; exit 1; }
# The README's relative link to its picture resolves where the package puts both.
grep -q '](docs/example-bulletin.png)' README.md
if command -v systemd-analyze >/dev/null; then
  # The shipped units as systemd reads them, with the program where this build has it.
  units=$(mktemp -d)
  sed "s|^ExecStart=brelvik |ExecStart=$PWD/build/release/brelvik |" \
    examples/systemd/brelvik-bulletins.service >"$units/brelvik-bulletins.service"
  cp examples/systemd/brelvik-bulletins.timer "$units"
  systemd-analyze verify --man=no "$units/brelvik-bulletins.service" "$units/brelvik-bulletins.timer"
  rm -rf "$units"
fi
