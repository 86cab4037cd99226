# lintian on the source and binary packages of build.sh ($changes).
echo "== lintian on the source and binary packages"
package_lintian "$changes"
