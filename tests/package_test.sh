#!/usr/bin/env bash
# Checks a built .deb: unpacks it into a scratch root, runs each program from there as
# tests/programs/ describes it, checks that each binary is hardened, renders each manual page,
# and runs lintian on it when lintian is installed.
#
#   tests/package_test.sh build/package/console-programs_*_amd64.deb
#
# The programs to look for are those of the build folder that made the package (programs.txt
# beside the .deb).
set -euo pipefail
source "$(dirname "$0")/../scripts/arguments.sh"
arguments "package test" "tests/package_test.sh PACKAGE.deb" "$@"
(($# == 1)) || refuse "it takes one package, and was given: ${*:-nothing}"
needs dpkg-deb=dpkg readelf=binutils groff=groff-base zcat=gzip
deb=$1
[[ -f $deb ]] || refuse "no such package: $deb"
name=$(dpkg-deb --show --showformat='${Package}' "$deb" 2>/dev/null) ||
  refuse "'$deb' is not a Debian package"
[[ $name == console-programs ]] || refuse "'$deb' is a package of $name, not of console-programs"
list=$(dirname "$deb")/programs.txt
[[ -f $list ]] || refuse "no $list beside $deb: give a .deb in its build folder"
mapfile -t programs <"$list"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin
failures=0

# Each program runs from the package as tests/programs/<name>/ describes it: its input, its
# clock fixed at 0 (by the tests' own shim, built here), its output whole and its status 0, with
# nothing on standard error. Each program's own status is the one checked: none runs in a pipe.
described=$(dirname "$0")/programs
if command -v g++ >/dev/null; then
  clock=$root/fixed_time.so
  g++ -shared -fPIC -o "$clock" "$(dirname "$0")/support/fixed_time.cpp"
  for program in "${programs[@]}"; do
    input=$described/$program/input
    [[ -f $input ]] || input=/dev/null
    code=0
    LD_PRELOAD=$clock FIXED_TIME=0 "$bin/$program" <"$input" >"$root/out" 2>"$root/err" || code=$?
    if ((code != 0)) || ! cmp -s "$root/out" "$described/$program/output" || [[ -s $root/err ]]; then
      echo "FAIL: $program: status $code; its output against its description, and its errors:"
      diff "$described/$program/output" "$root/out" | head -n 20 || true
      cat "$root/err"
      failures=$((failures + 1))
    else
      echo "ok: $program"
    fi
  done
else
  skipped="g++ is not installed, so the programs were not run (package g++)"
  echo "SKIPPED: $skipped"
fi

# Hardening, as Debian's build flags give it: position-independent, read-only relocations bound
# at start, and the stack protector, which every program has in the console's buffers.
for program in "${programs[@]}"; do
  # Whole outputs, not pipes into grep -q, which could cut readelf off with SIGPIPE.
  elf=$(readelf -hldSW --dyn-syms "$bin/$program")
  missing=()
  grep -q 'Type: *DYN' <<<"$elf" || missing+=(PIE)
  grep -q GNU_RELRO <<<"$elf" || missing+=(GNU_RELRO)
  grep -q BIND_NOW <<<"$elf" || missing+=(BIND_NOW)
  grep -q __stack_chk_fail <<<"$elf" || missing+=(stack-protector)
  if grep -q '\] \.comment ' <<<"$elf"; then
    echo "FAIL: $program keeps the compilers' .comment section"
    failures=$((failures + 1))
  fi
  if ((${#missing[@]})); then
    echo "FAIL: $program is not hardened: no ${missing[*]}"
    failures=$((failures + 1))
  else
    echo "ok: $program is hardened"
  fi
done

for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  if [[ ! -f $page ]]; then
    echo "FAIL: no manual page for $program"
    failures=$((failures + 1))
  elif warnings=$(zcat "$page" | groff -man -ww -z 2>&1) && [[ -z $warnings ]]; then
    echo "ok: $program.1"
  else
    echo "FAIL: $program.1 renders with warnings: $warnings"
    failures=$((failures + 1))
  fi
done

if command -v lintian >/dev/null; then
  # As root, as CI runs, lintian would first warn that it is root: allowed, so that only its
  # findings show.
  as_root=()
  ((EUID != 0)) || as_root=(--allow-root)
  if lintian "${as_root[@]}" --fail-on error "$deb"; then
    echo "ok: lintian reports no errors"
  else
    echo "FAIL: lintian reports errors"
    failures=$((failures + 1))
  fi
else
  why="lintian is not installed, so the package was not linted ($(how_to_install) lintian)"
  skipped="${skipped:+$skipped; }$why"
  echo "SKIPPED: $why"
fi

if ((failures)); then
  echo "package test: $failures failure(s)"
  exit 1
fi
if [[ -n ${skipped:-} ]]; then
  # 77: a skip, as CTest and Automake read it, which no caller can take for a pass.
  echo "package test: skipped in part: $skipped"
  exit 77
fi
echo "package test: passed"
