#!/usr/bin/env bash
# The manual page; the Debian package built twice (same bytes), linted, hardened, autopkgtested.
# needs: git mandoc groff-base man-db dpkg-dev debhelper fakeroot devscripts lintian blhc
# needs: autopkgtest
# build-deps: native
source "$(dirname "$0")/../lib.sh"
source .ci/package.sh

# One job a file in .ci/package/, in this order: build makes the package that the jobs
# after it check, in $work; units reads the program that prefix-install builds.
work=$(mktemp -d)
installed_here=0
cleanup() {
  if ((installed_here)); then apt-get purge -y -qq brelvik >/dev/null </dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
for job in manual prefix-install units build lintian hardening same-bytes autopkgtest; do
  source ".ci/package/$job.sh"
done
