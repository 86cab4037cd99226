# Sourced by every stage in .ci/stages/: strict mode, the checkout as the working
# directory, the job count of what has no preset, and a check that what the stage's
# "# needs:" (Debian packages), "# architectures:" (for apt, foreign ones) and
# "# build-deps:" (the build dependencies in debian/control, for each Debian architecture
# named: "native" for this machine's, a foreign one for a cross build without tests)
# lines name is there.
# Only the install stage changes the machine; the others stop here when it has not run.
set -euo pipefail
stage_file=$(realpath "$0")
stage=$(basename "$stage_file" .sh)
stage=${stage#[0-9][0-9]-}
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Nothing here sets CMAKE_BUILD_PARALLEL_LEVEL: cmake --build --preset takes the presets'
# job count, or that variable where the caller sets it (the README's way for a small
# machine). What has no preset (dpkg-buildpackage, the debug stage's repeated tests)
# takes that number too when it is set, else one job a processor.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# The words of every "# KEY: ..." line of the given stage files.
stage_words() {
  local key=$1
  shift
  sed -n "s/^# $key: *//p" "$@" | tr ' ' '\n' | sed '/^$/d' | sort -u
}

missing=()
for package in $(stage_words needs "$stage_file"); do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
foreign=$(dpkg --print-foreign-architectures)
for arch in $(stage_words architectures "$stage_file"); do
  grep -qx "$arch" <<<"$foreign" || missing+=("the $arch architecture in apt")
done
# The options of apt-get build-dep and dpkg-checkbuilddeps for one build-deps word.
build_dep_options() {
  if [[ $1 == native ]]; then echo ""; else echo "-a $1 -P cross,nocheck"; fi
}
for arch in $(stage_words build-deps "$stage_file"); do
  # shellcheck disable=SC2046 # the options are words
  dpkg-checkbuilddeps $(build_dep_options "$arch") >/dev/null 2>&1 ||
    missing+=("the build dependencies in debian/control for $arch")
done
if ((${#missing[@]})) && [[ $stage != install ]]; then
  printf -v list '%s, ' "${missing[@]}"
  echo "stage $stage needs what this machine lacks: ${list%, }; .ci/run install adds it" >&2
  exit 1
fi
