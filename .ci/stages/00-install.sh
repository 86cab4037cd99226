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
echo "installed: ${#packages[@]} packages; architectures: ${architectures[*]}"
