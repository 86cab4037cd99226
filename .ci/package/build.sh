# The Debian package (source and binary) from a fresh clone in $work, with every test
# run, and what it holds. Sets what the later jobs read: $first (the clone), $arch,
# $version, $deb and $changes.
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
