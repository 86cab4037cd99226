# The shipped systemd units as systemd reads them, with the program where
# prefix-install.sh built it (where this machine has systemd-analyze).
command -v systemd-analyze >/dev/null || return 0
echo "== the systemd units (systemd-analyze verify)"
units=$(mktemp -d)
sed "s|^ExecStart=brelvik |ExecStart=$PWD/build/release/brelvik |" \
  examples/systemd/brelvik-bulletins.service >"$units/brelvik-bulletins.service"
cp examples/systemd/brelvik-bulletins.timer "$units"
systemd-analyze verify --man=no "$units/brelvik-bulletins.service" "$units/brelvik-bulletins.timer"
rm -rf "$units"
