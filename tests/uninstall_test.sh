#!/usr/bin/env bash
# Follows the README's install, builds the Debian package as the README says, then
# uninstalls: every file the install wrote must be gone, the project's own folder with them,
# and every other folder must still be there. The prefix has a blank in its name. Then the
# ways an uninstall could remove what it did not install, each with a decoy that must survive:
# a prefix holding ';', a manifest that names a file of somebody else's, a manifest whose files
# are all gone already, the package's build folder, a staged install (DESTDIR) beside a live
# file of the same name, a file changed since the install, and a manual-page folder given as an
# absolute path.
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
# uninstall [BUILD-FOLDER]: the uninstall target's output, on one line: CMake folds a message
# over lines, so each blank-and-newline run is read as one blank.
uninstall() {
  cmake --build "${1:-$build}" --target uninstall 2>&1 | tr -s ' \n' ' '
  return "${PIPESTATUS[0]}"
}
# survives DECOY CONTENT: the decoy is still there, as it was.
survives() {
  [[ -f $1 && $(cat "$1") == "$2" ]] || fail "the decoy $1 is gone or changed"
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

# The package's build folder installs only into the package's staging folder, with the live
# system's paths in its manifest: its uninstall refuses, and leaves a live file alone.
live_decoy=/usr/bin/inventory
if [[ ! -e $live_decoy && -w /usr/bin ]]; then
  echo "a decoy of the uninstall test" >"$live_decoy"
  trap 'rm -f "$live_decoy"; rm -rf "$scratch"' EXIT
else
  live_decoy=""
fi
if message=$(uninstall "$scratch/package"); then
  fail "the package folder's uninstall succeeded"
elif [[ $message != *"nothing was removed: this build folder makes the Debian package"* ]]; then
  fail "the package folder's uninstall says: $message"
fi
if [[ -n $live_decoy ]]; then
  survives "$live_decoy" "a decoy of the uninstall test"
  rm -f "$live_decoy"
fi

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

# A staged install (DESTDIR) is uninstalled from its stage, never from the live prefix it names.
stage=$scratch/stage
live=$scratch/live
mkdir -p "$live/bin"
echo "my own inventory" >"$live/bin/inventory"
DESTDIR=$stage cmake --install "$build" --prefix "$live" >/dev/null
report=$(uninstall) || fail "the uninstall of a staged install failed: $report"
survives "$live/bin/inventory" "my own inventory"
[[ $report == *"Removed: $stage$live/bin/inventory"* ]] || fail "the staged inventory is not removed: $report"
mapfile -t left < <(find "$stage" -type f)
((${#left[@]} == 0)) || fail "the staged install left: ${left[*]}"

# A file changed since the install is kept and named, the others go, and the uninstall fails.
changed=$scratch/changed
cmake --install "$build" --prefix "$changed" >/dev/null
echo "changed by its user" >"$changed/bin/roster"
if message=$(uninstall); then
  fail "an uninstall that kept a changed file succeeded"
elif [[ $message != *"Kept: $changed/bin/roster: changed since it was installed"* ]]; then
  fail "an uninstall that kept a changed file says: $message"
fi
survives "$changed/bin/roster" "changed by its user"
[[ ! -e $changed/bin/inventory ]] || fail "an unchanged file is left beside a changed one"

# Install folders given as absolute paths, as distributions give them: install and uninstall
# alike work, and another page in that folder stays.
absolute=$build
pages="$scratch/man pages"
cmake "$absolute" "-DCMAKE_INSTALL_MANDIR=$pages" >/dev/null
cmake --install "$absolute" --prefix "$scratch/absolute prefix" >/dev/null
[[ -f "$pages/man1/records.1.gz" ]] || fail "no page installed under the absolute folder $pages"
echo "another page" >"$pages/man1/other.1"
report=$(uninstall "$absolute") || fail "the uninstall with an absolute page folder failed: $report"
[[ ! -e "$pages/man1/records.1.gz" ]] || fail "a page under the absolute folder is left"
survives "$pages/man1/other.1" "another page"

if ((failures)); then
  echo "uninstall test: $failures failure(s)"
  exit 1
fi
echo "uninstall test: passed"
