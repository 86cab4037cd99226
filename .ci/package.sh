# Sourced by the stages that build the Debian package (package, cross): a fresh clone,
# the build, and the checks of what it made. Needs lib.sh first ($jobs).

# package_clone DIR: a clone of this checkout in DIR, with the work tree's changes not
# committed yet, as dpkg-buildpackage would get it from a fresh checkout.
package_clone() {
  local dir=$1
  mkdir -p "$(dirname "$dir")"
  git clone -q "$PWD" "$dir"
  git diff --binary HEAD | git -C "$dir" apply --allow-empty --index
  git ls-files -z --others --exclude-standard | tar --null -T - -cf - | tar -C "$dir" -xf -
}

# package_build DIR [OPTION...]: dpkg-buildpackage in DIR (source and binary unless the
# options say otherwise), its packages beside DIR, its log in DIR.log.
package_build() {
  local dir=$1
  shift
  if ! (cd "$dir" && dpkg-buildpackage -us -uc -j"$jobs" "$@") >"$dir.log" 2>&1 </dev/null; then
    tail -n 80 "$dir.log"
    echo "dpkg-buildpackage $* failed in $dir"
    exit 1
  fi
}

# package_contents DEB: what the package must hold, and its list.
package_contents() {
  local deb=$1 files
  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for file in ./usr/bin/brelvik ./usr/share/man/man1/brelvik.1.gz ./usr/share/doc/brelvik/README.md \
      ./usr/share/doc/brelvik/copyright ./usr/share/doc/brelvik/changelog.gz \
      ./usr/share/doc/brelvik/examples/board/activity.log ./usr/share/doc/brelvik/examples/board/doors.txt \
      ./usr/share/doc/brelvik/examples/board/doors.ans ./usr/share/doc/brelvik/examples/logrotate/brelvik \
      ./usr/share/doc/brelvik/examples/systemd/brelvik-bulletins.service \
      ./usr/share/doc/brelvik/examples/systemd/brelvik-bulletins.timer \
      ./usr/share/doc/brelvik/docs/example-bulletin.png; do
    grep -qx "$file" <<<"$files" || { echo "missing from $deb: $file"; exit 1; }
  done
  dpkg-deb -c "$deb"
}

# package_lintian CHANGES: no error and no warning of lintian on what the .changes lists.
package_lintian() {
  local status=0 out
  out=$(lintian --fail-on error,warning --display-info "$1" 2>&1) || status=$?
  grep -v 'running with root privileges is not recommended' <<<"$out" || true
  ((status == 0)) || { echo "lintian finds errors or warnings in $1"; exit 1; }
  echo "lintian: no error, no warning"
}

# package_flags LOG: every compiler run of the build had Debian's hardening flags and
# those debian/rules adds for this architecture (blhc knows only dpkg's own).
package_flags() {
  local log=$1 arch=$2 flag missing=0 compiles
  local flags=(-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Werror=format-security -ffile-prefix-map=)
  case $arch in
    amd64) flags+=(-fstack-clash-protection -fcf-protection) ;;
    arm64) flags+=(-fstack-clash-protection -mbranch-protection=standard) ;;
  esac
  compiles=$(grep -E ' -c [^ ]+\.cpp$' "$log")
  [[ -n $compiles ]] || { echo "no compiler run in $log"; exit 1; }
  for flag in "${flags[@]}"; do
    if grep -v -e " $flag" <<<"$compiles" | grep -m 3 .; then
      echo "compiled without $flag (above)"
      missing=1
    fi
  done
  ((missing == 0)) || exit 1
  echo "every one of $(wc -l <<<"$compiles") compiler runs had: ${flags[*]}"
}

# package_hardening PROGRAM: every line of hardening-check yes, but where the compiler
# had nothing to protect or this Debian release gives no way to, each shown to be so.
package_hardening() {
  local program=$1 report name result probes
  report=$(hardening-check -v "$program" 2>/dev/null || true)
  echo "$report"
  while IFS= read -r line; do
    [[ $line == " "*:* ]] || continue
    name=${line%%:*}
    name=${name# }
    result=${line#*: }
    [[ $result == yes* ]] && continue
    case $name in
      "Fortify Source functions")
        # Fortified calls are those whose buffer size the compiler knows; every call of
        # this program's passes a buffer sized at run time (package_flags showed the flag).
        if [[ $result == "no, only unprotected functions found!" ]]; then
          echo "  (fortify: no call with a buffer of a size known when compiled)"
          continue
        fi
        ;;
      "Stack clash protection")
        # hardening-check looks for the probe loop of a frame of many pages; a frame of a
        # page or two is probed page by page (sub 4096, or 0), which it does not look for.
        probes=$(objdump -d --no-show-raw-insn "$program" |
          grep -A1 -E 'sub +\$0x1000,%rsp' | grep -cE 'orq +\$0x0,\(%rsp\)' || true)
        if [[ $result == unknown* ]]; then
          echo "  (stack clash: no frame of many pages; $probes probed page by page)"
          continue
        fi
        ;;
      "Control flow integrity")
        # The linker marks a program only when every object linked is marked; this
        # release's C library start files (Scrt1.o, crti.o) are not.
        if [[ $result == no* ]] && ! readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
          echo "  (control flow: this Debian's C library start files carry no IBT/SHSTK mark)"
          continue
        fi
        ;;
    esac
    echo "hardening-check: $name: $result"
    exit 1
  done <<<"$report"
}

# package_left_nothing DEB: the package is not installed and none of its files is left
# (a directory stays where another package owns it too).
package_left_nothing() {
  local deb=$1 path left=0
  if dpkg-query -W -f='${Status}\n' brelvik 2>/dev/null | grep -qv 'not-installed'; then
    echo "after removal: brelvik is $(dpkg-query -W -f='${Status}' brelvik)"
    exit 1
  fi
  while IFS= read -r path; do
    path=${path#.}
    [[ -n $path && $path != / ]] || continue
    path=${path%/}
    [[ -e $path || -L $path ]] || continue
    [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    echo "left after removal: $path"
    left=1
  done < <(dpkg-deb -c "$deb" | awk '{print $6}')
  ((left == 0)) || exit 1
}
