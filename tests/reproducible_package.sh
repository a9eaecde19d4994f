#!/usr/bin/env bash
# Builds the Debian package once more, in a scratch build folder, and fails unless it comes out
# byte for byte the same as the one that `cmake --workflow --preset package` built. Given a
# second package (of one commit, built elsewhere), compares the two without building.
#
#   tests/reproducible_package.sh build/package/console-programs_*.deb [OTHER.deb]
set -euo pipefail
source "$(dirname "$0")/../scripts/arguments.sh"
arguments "reproducible package" "tests/reproducible_package.sh PACKAGE.deb [OTHER.deb]" "$@"
(($# == 1 || $# == 2)) || refuse "it takes one package, or two, and was given: ${*:-nothing}"
needs dpkg-deb=dpkg cmake
# Each package must be this project's, of this checkout's version, before anything is built;
# each is read where the script was run, before it moves to the source folder.
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' "$(dirname "$0")/../CMakeLists.txt")
for deb in "$@"; do
  [[ -f $deb ]] || refuse "no such package: $deb"
  fields=$(dpkg-deb --show --showformat='${Package} ${Version}' "$deb" 2>/dev/null) ||
    refuse "'$deb' is not a Debian package"
  [[ $fields == "console-programs $version" ]] ||
    refuse "'$deb' is not console-programs $version, which this checkout builds: it is ${fields:-unnamed}"
done
first=$(realpath -- "$1")
[[ $# == 1 ]] || second=$(realpath -- "$2")
cd "$(dirname "$0")/.."
if (($# == 1)); then
  source scripts/progress.sh
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
  echo "reproducible package: building it again in $build"
  cmake --preset package -B "$build" >/dev/null
  with_progress "reproducible package" cmake --build "$build" >/dev/null
  (cd "$build" && with_progress "reproducible package" cpack >/dev/null 2>&1)
  second=$build/${first##*/}
fi

# Given two packages, they may come from two checkouts of one version: only built here are
# they known to be of one commit.
if (($# == 2)); then
  same="the two packages are the same"
  differ="the two packages differ"
else
  same="two builds gave the same ${first##*/}"
  differ="two builds of one commit gave different packages"
fi
if cmp "$first" "$second"; then
  echo "reproducible package: $same"
else
  echo "FAIL: $differ: $first $second"
  exit 1
fi
