#!/usr/bin/env bash
# The manual page; the Debian package built twice (same bytes), linted, hardened, autopkgtested.
# needs: git mandoc groff-base man-db dpkg-dev debhelper fakeroot devscripts lintian blhc
# needs: autopkgtest
# build-deps: native
source "$(dirname "$0")/../lib.sh"
source .ci/package.sh

echo "== manual page"
mandoc -Tlint -Wwarning docs/brelvik.1
test -z "$(groff -ww -man -Tutf8 docs/brelvik.1 2>&1 >/dev/null)"
# The examples paste: man shows them in plain ASCII (no typographic quotes or dashes).
examples=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l docs/brelvik.1 2>/dev/null | sed -n '/^EXAMPLES/,/^NOTES/p')
grep -q 'brelvik logs/activity.log' <<<"$examples"
if LC_ALL=C grep -n '[^ -~]' <<<"$examples"; then echo "the manual's examples are not plain ASCII"; exit 1; fi

echo "== the release build installed under a prefix (the README's install without a package)"
cmake --preset release >/dev/null
cmake --build --preset release
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
test -x "$prefix/bin/brelvik" && test -f "$prefix/share/man/man1/brelvik.1.gz"
test -f "$prefix/share/doc/brelvik/copyright" && test -f "$prefix/share/doc/brelvik/changelog.gz"
man -l "$prefix/share/man/man1/brelvik.1.gz" >/dev/null
rm -rf "$prefix"

work=$(mktemp -d)
installed_here=0
cleanup() {
  if ((installed_here)); then apt-get purge -y -qq brelvik >/dev/null </dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== the Debian package (source and binary), from a fresh clone, with every test"
first=$work/one/brelvik
package_clone "$first"
package_build "$first"
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$first/debian/changelog" -S Version)
deb=$work/one/brelvik_${version}_$arch.deb
changes=$work/one/brelvik_${version}_$arch.changes
grep -q '% tests passed' "$first.log" || { echo "the package build ran no test"; exit 1; }
grep '% tests passed' "$first.log"
dpkg-deb -f "$deb" Package Version Architecture Depends Section Maintainer
package_contents "$deb"
# The README's relative link to its picture resolves where the package puts both.
grep -q '](docs/example-bulletin.png)' README.md

echo "== lintian on the source and binary packages"
package_lintian "$changes"

echo "== hardening: the build's flags (blhc) and the program (hardening-check)"
# Every compile and link of the build with Debian's flags; CMake's progress lines,
# interleaved by the parallel build, are not compiles.
blhc --bindnow --ignore-line '\[ *[0-9]+%\] Building CXX object .*' "$first.log"
package_flags "$first.log" "$arch"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
package_hardening "$unpacked/usr/bin/brelvik"

echo "== a second build from another clone at another path: the same bytes"
# The same name (a native source tarball holds the directory by its name), another path.
second=$work/another/place/brelvik
package_clone "$second"
package_build "$second"
for file in "brelvik_${version}_$arch.deb" "brelvik-dbgsym_${version}_$arch.deb" "brelvik_$version.dsc" \
    "brelvik_$version.tar.xz"; do
  if ! cmp "$work/one/$file" "$work/another/place/$file"; then
    echo "two builds of one commit differ: $file"
    case $file in
      *.deb) diff <(dpkg-deb -c "$work/one/$file") <(dpkg-deb -c "$work/another/place/$file") || true ;;
      *.tar.xz) diff <(tar -tvJf "$work/one/$file") <(tar -tvJf "$work/another/place/$file") || true ;;
      *) diff "$work/one/$file" "$work/another/place/$file" || true ;;
    esac
    exit 1
  fi
done
echo "identical: the .deb, its debug symbols and the source package"

echo "== autopkgtest on this machine (it installs the package; removed again after)"
if dpkg-query -W -f='${Status}' brelvik 2>/dev/null | grep -q 'install ok installed'; then
  echo "brelvik is installed here already: the autopkgtest would replace it; remove it first"
  exit 1
fi
installed_here=1
autopkgtest "$work/one/brelvik_$version.dsc" "$deb" -- null
/usr/bin/brelvik --version
apt-get remove -y -qq brelvik </dev/null >/dev/null
installed_here=0
package_left_nothing "$deb"
echo "removed: nothing of the package is left"

if command -v systemd-analyze >/dev/null; then
  # The shipped units as systemd reads them, with the program where this build has it.
  units=$(mktemp -d)
  sed "s|^ExecStart=brelvik |ExecStart=$PWD/build/release/brelvik |" \
    examples/systemd/brelvik-bulletins.service >"$units/brelvik-bulletins.service"
  cp examples/systemd/brelvik-bulletins.timer "$units"
  systemd-analyze verify --man=no "$units/brelvik-bulletins.service" "$units/brelvik-bulletins.timer"
  rm -rf "$units"
fi
