#!/usr/bin/env bash
# A fresh Debian 12 (mmdebstrap): the README's Quick start and install, as a sysop.
# needs: mmdebstrap git
source "$(dirname "$0")/../lib.sh"

echo "== a fresh Debian 12: the README's Quick start and install commands, as a sysop with sudo"
.ci/fresh-debian
