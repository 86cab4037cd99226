# The manual page: no lint, no groff warning, and examples that paste as plain ASCII.
echo "== manual page"
mandoc -Tlint -Wwarning docs/brelvik.1
test -z "$(groff -ww -man -Tutf8 docs/brelvik.1 2>&1 >/dev/null)"
# The examples paste: man shows them in plain ASCII (no typographic quotes or dashes).
examples=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l docs/brelvik.1 2>/dev/null | sed -n '/^EXAMPLES/,/^NOTES/p')
grep -q 'brelvik logs/activity.log' <<<"$examples"
if LC_ALL=C grep -n '[^ -~]' <<<"$examples"; then echo "the manual's examples are not plain ASCII"; exit 1; fi
