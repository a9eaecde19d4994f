#!/usr/bin/env bash
# The repository's scripts refuse at once, naming it, an argument they cannot use: each case
# must end within seconds with status 2 (or 1 for a missing file), before anything is built or
# run, and say what was wrong on standard error.
#
#   tests/scripts_test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  echo "usage: tests/scripts_test.sh (it takes no arguments)" >&2
  exit 2
fi

failures=0
# refuses STATUS EXPECTED-MESSAGE COMMAND...: COMMAND ends at once with STATUS, its standard
# error holding EXPECTED-MESSAGE and its standard output empty.
refuses() {
  local status=$1 expected=$2 out err code
  shift 2
  err=$(mktemp)
  out=$(timeout 10 "$@" 2>"$err" </dev/null)
  code=$?
  if [[ $code != "$status" || $(cat "$err") != *"$expected"* || -n $out ]]; then
    echo "FAIL: $*: status $code, output '$out', errors '$(cat "$err")'"
    failures=$((failures + 1))
  else
    echo "ok: $*"
  fi
  rm -f "$err"
}

refuses 2 "fuzz: 'abc' is not a number of seconds" scripts/fuzz abc
refuses 2 "fuzz: '0' is not a number of seconds" scripts/fuzz 0
refuses 2 "fuzz: '-5' is not a number of seconds" scripts/fuzz -5
refuses 2 "fuzz: '1.5' is not a number of seconds" scripts/fuzz 1.5
refuses 2 "usage: scripts/fuzz [seconds]" scripts/fuzz 5 6
refuses 2 "usage: scripts/lint" scripts/lint extra
refuses 2 "usage: scripts/benchmark" scripts/benchmark extra
refuses 2 "usage: tests/package_test.sh PACKAGE.deb" tests/package_test.sh
refuses 1 "package test: no such package: /nonexistent.deb" tests/package_test.sh /nonexistent.deb
refuses 2 "usage: tests/reproducible_package.sh PACKAGE.deb" tests/reproducible_package.sh
refuses 1 "reproducible package: no such package: /nonexistent.deb" \
  tests/reproducible_package.sh /nonexistent.deb
refuses 2 "usage: tests/uninstall_test.sh" tests/uninstall_test.sh extra

if ((failures)); then
  echo "scripts test: $failures failure(s)"
  exit 1
fi
