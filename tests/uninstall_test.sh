#!/usr/bin/env bash
# Follows the README's install, builds the Debian package as the README says, then
# uninstalls: every file the install wrote must be gone, the project's own folder with them,
# and every other folder must still be there. The prefix has a blank in its name.
#
#   tests/uninstall_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/my prefix"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Without a manifest there is nothing to uninstall, and it says so.
if message=$(cmake "-DMANIFEST=$scratch/install_manifest.txt" -DOWN_FOLDER=share/doc/x \
  -P cmake/Uninstall.cmake 2>&1); then
  fail "an uninstall without a manifest succeeded"
elif [[ $message != *"nothing to uninstall: "* ]]; then
  fail "an uninstall without a manifest says: $message"
fi

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
cmake --install build/release --prefix "$prefix" >/dev/null
mapfile -t installed < <(find "$prefix" -type f | sort)
mapfile -t folders < <(find "$prefix" -type d | sort)
((${#installed[@]} == 10)) || fail "the install wrote ${#installed[@]} files, not 10"

cmake --workflow --preset package >/dev/null

report=$(cmake --build build/release --target uninstall)
for file in "${installed[@]}"; do
  [[ ! -e $file ]] || fail "left behind: $file"
  [[ $report == *"Removed: $file"* ]] || fail "not reported as removed: $file"
done
own="$prefix/share/doc/console-programs"
[[ ! -e $own ]] || fail "the project's own folder is left behind: $own"
for folder in "${folders[@]}"; do
  [[ $folder == "$own" || -d $folder ]] || fail "a folder that is not the project's was removed: $folder"
done

if ((failures)); then
  echo "uninstall test: $failures failure(s)"
  exit 1
fi
echo "uninstall test: passed"
