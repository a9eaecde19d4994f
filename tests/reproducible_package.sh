#!/usr/bin/env bash
# Builds the Debian package once more, in a scratch build folder, and fails unless it comes out
# byte for byte the same as the one that `cmake --workflow --preset package` built.
#
#   tests/reproducible_package.sh build/package/console-programs_*.deb
set -euo pipefail
usage="usage: tests/reproducible_package.sh PACKAGE.deb"
if [[ $* == --help ]]; then
  echo "$usage"
  exit 0
fi
if (($# != 1)); then
  echo "reproducible package: it takes one package, and was given: ${*:-nothing}" >&2
  echo "$usage" >&2
  exit 2
fi
[[ -f $1 ]] || { echo "reproducible package: no such package: $1" >&2; exit 1; }
first=$(realpath "$1")
cd "$(dirname "$0")/.."
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake --preset package -B "$build" >/dev/null
cmake --build "$build" >/dev/null
(cd "$build" && cpack >/dev/null 2>&1)
second=$build/${first##*/}

if cmp "$first" "$second"; then
  echo "reproducible package: two builds gave the same ${first##*/}"
else
  echo "FAIL: two builds of one commit gave different packages: $first $second"
  exit 1
fi
