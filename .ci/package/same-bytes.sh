# A second build from another clone at another path gives the same bytes as build.sh's.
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
