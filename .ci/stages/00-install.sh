#!/usr/bin/env bash
# Installs what every stage needs: the Debian packages and foreign architectures they name.
source "$(dirname "$0")/../lib.sh"

# The target's own libraries are not installed: each cross preset unpacks them from the
# target's packages into its build tree (cmake/target-root.sh), which needs only apt's
# lists for the target's architecture.
mapfile -t packages < <(stage_words needs .ci/stages/*.sh)
mapfile -t architectures < <(stage_words architectures .ci/stages/*.sh)
architectures_added=0
for arch in "${architectures[@]}"; do
  grep -qx "$arch" <<<"$foreign" || { dpkg --add-architecture "$arch"; architectures_added=1; }
done
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((architectures_added || ${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  ((${#missing[@]} == 0)) ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
# The package's build dependencies, from debian/control alone: for this machine, and for
# each foreign architecture a stage cross-builds the package for (no tests there).
mapfile -t build_deps < <(stage_words build-deps .ci/stages/*.sh)
for arch in "${build_deps[@]}"; do
  # shellcheck disable=SC2046 # the options are words
  dpkg-checkbuilddeps $(build_dep_options "$arch") >/dev/null 2>&1 && continue
  echo "Installing the build dependencies for $arch"
  ((architectures_added || ${#missing[@]})) || { apt-get update -qq; architectures_added=1; }
  # shellcheck disable=SC2046
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
    $(build_dep_options "$arch") ./ </dev/null
done
echo "installed: ${#packages[@]} packages; architectures: ${architectures[*]}; build dependencies: ${build_deps[*]}"
