# Hardening of build.sh's package: the build's flags (blhc, and those of debian/rules
# from its log $first.log) and the program in $deb (hardening-check).
echo "== hardening: the build's flags (blhc) and the program (hardening-check)"
# Every compile and link of the build with Debian's flags; CMake's progress lines,
# interleaved by the parallel build, are not compiles.
blhc --bindnow --ignore-line '\[ *[0-9]+%\] Building CXX object .*' "$first.log"
package_flags "$first.log" "$arch"
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
package_hardening "$unpacked/usr/bin/brelvik"
