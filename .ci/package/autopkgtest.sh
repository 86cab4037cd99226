# autopkgtest of build.sh's package on this machine: it installs the package, which is
# removed again after, leaving nothing. Sets $installed_here while it is installed, for
# the stage's cleanup.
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
