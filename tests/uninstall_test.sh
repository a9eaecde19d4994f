#!/usr/bin/env bash
# Follows the README's install, builds the Debian package as the README says, then
# uninstalls: every file the install wrote must be gone, the project's own folder with them,
# and every other folder must still be there. The prefix has a blank in its name. Then the
# ways an uninstall could remove what it did not install: a prefix holding ';', a manifest that
# names a file of somebody else's, and a manifest whose files are all gone already.
#
# Everything is built and installed in a scratch folder: the build folders of your presets,
# and the manifest of your own install, are never touched.
#
#   tests/uninstall_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/release
prefix="$scratch/my prefix"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# CMake folds a message over lines: each blank-and-newline run is read as one blank.
uninstall() {
  cmake --build "$build" --target uninstall 2>&1 | tr -s ' \n' ' '
  return "${PIPESTATUS[0]}"
}

# Without a manifest there is nothing to uninstall, and it says so.
if message=$(cmake "-DMANIFEST=$scratch/install_manifest.txt" \
  "-DINSTALLED=$scratch/installed_files.txt" -DOWN_FOLDER=share/doc/x \
  -P cmake/Uninstall.cmake 2>&1); then
  fail "an uninstall without a manifest succeeded"
elif [[ $message != *"nothing to uninstall: "* ]]; then
  fail "an uninstall without a manifest says: $message"
fi

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" >/dev/null

# A ';' in the prefix would split the manifest's paths, so the install is refused before it
# copies anything; a file that the split would name is left alone.
decoy="$scratch/nc semi"
touch "$decoy"
if message=$(cmake --install "$build" --prefix "$scratch/nc semi;colon prefix" 2>&1 |
  tr -s ' \n' ' ' && exit "${PIPESTATUS[0]}"); then
  fail "an install into a prefix with ';' succeeded"
elif [[ $message != *"cannot install into '$scratch/nc semi;colon prefix'"* ]]; then
  fail "an install into a prefix with ';' says: $message"
fi
[[ -f $decoy ]] || fail "the file the ';' prefix would name is gone"
mapfile -t strays < <(find "$scratch" -path "$build" -prune -o -newer "$decoy" -print)
((${#strays[@]} == 0)) || fail "the refused install wrote: ${strays[*]}"

cmake --install "$build" --prefix "$prefix" >/dev/null
mapfile -t installed < <(find "$prefix" -type f | sort)
mapfile -t folders < <(find "$prefix" -type d | sort)
expected=$(wc -l <"$build/installed_files.txt")
((${#installed[@]} == expected)) || fail "the install wrote ${#installed[@]} files, not $expected"

# The package, built as the README builds it but in a folder of its own, leaves the install's
# manifest alone.
cmake --preset package -B "$scratch/package" >/dev/null
cmake --build "$scratch/package" >/dev/null
(cd "$scratch/package" && cpack >/dev/null 2>&1)

# A manifest that names a file this project does not install: nothing is removed.
cp "$build/install_manifest.txt" "$scratch/manifest"
printf '\n%s\n' "$decoy" >>"$build/install_manifest.txt"
if message=$(uninstall); then
  fail "an uninstall of a manifest with a foreign file succeeded"
elif [[ $message != *"'$decoy', is not a file that this project installs"* ]]; then
  fail "an uninstall of a manifest with a foreign file says: $message"
fi
for file in "${installed[@]}" "$decoy"; do
  [[ -e $file ]] || fail "removed by an uninstall that was refused: $file"
done
cp "$scratch/manifest" "$build/install_manifest.txt"

report=$(uninstall) || fail "the uninstall failed: $report"
for file in "${installed[@]}"; do
  [[ ! -e $file ]] || fail "left behind: $file"
  [[ $report == *"Removed: $file"* ]] || fail "not reported as removed: $file"
done
own="$prefix/share/doc/console-programs"
[[ ! -e $own ]] || fail "the project's own folder is left behind: $own"
for folder in "${folders[@]}"; do
  [[ $folder == "$own" || -d $folder ]] || fail "a folder that is not the project's was removed: $folder"
done

# Once all is gone, the manifest is stale: another uninstall says so and fails.
if message=$(uninstall); then
  fail "an uninstall that removed nothing succeeded"
elif [[ $message != *"nothing was removed: none of the $expected files in $build/install_manifest.txt exists"* ]]; then
  fail "an uninstall that removed nothing says: $message"
fi

if ((failures)); then
  echo "uninstall test: $failures failure(s)"
  exit 1
fi
echo "uninstall test: passed"
