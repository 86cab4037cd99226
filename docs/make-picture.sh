#!/usr/bin/env bash
# Remakes docs/example-bulletin.png, the example board's ANSI bulletin as a caller sees
# it, from examples/board/doors.ans. With --check, only says whether the picture in
# docs/ is the one the current bulletin makes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
picture=$here/docs/example-bulletin.png
made=$(mktemp --suffix=.png)
trap 'rm -f "$made"' EXIT
ansilove -q -o "$made" "$here/examples/board/doors.ans" >/dev/null
if [[ ${1:-} == --check ]]; then
  cmp -s "$made" "$picture" || { echo "docs/example-bulletin.png is out of date: run docs/make-picture.sh"; exit 1; }
  exit 0
fi
install -m 644 "$made" "$picture"
