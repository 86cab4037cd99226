# The release build installed under a prefix (the README's install without a package).
echo "== the release build installed under a prefix (the README's install without a package)"
cmake --preset release >/dev/null
cmake --build --preset release
prefix=$(mktemp -d)
cmake --install build/release --prefix "$prefix" >/dev/null
test -x "$prefix/bin/brelvik" && test -f "$prefix/share/man/man1/brelvik.1.gz"
test -f "$prefix/share/doc/brelvik/copyright" && test -f "$prefix/share/doc/brelvik/changelog.gz"
man -l "$prefix/share/man/man1/brelvik.1.gz" >/dev/null
rm -rf "$prefix"
