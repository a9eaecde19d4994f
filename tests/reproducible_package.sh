#!/usr/bin/env bash
# Builds the Debian package twice, in two fresh build folders, and fails unless the two .deb
# files are byte for byte the same.
#
#   tests/reproducible_package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

debs=()
for run in 1 2; do
  build=build/reproducible-$run
  rm -rf "$build"
  cmake --preset release -B "$build" >/dev/null
  cmake --build "$build" >/dev/null
  (cd "$build" && cpack >/dev/null)
  debs+=("$build"/package/*.deb)
done

if cmp "${debs[@]}"; then
  echo "reproducible package: both builds gave the same ${debs[0]##*/}"
else
  echo "FAIL: two builds of one commit gave different packages: ${debs[*]}"
  exit 1
fi
