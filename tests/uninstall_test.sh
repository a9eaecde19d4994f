#!/usr/bin/env bash
# Follows the README's install, builds the Debian package as the README says, then
# uninstalls: every file the install wrote must be gone, the project's own folder with them,
# and every other folder must still be there. The prefix has a blank in its name. Then the
# ways an uninstall could remove what it did not install, or keep what it should remove, each
# with a decoy that must survive where one can be hurt: a prefix or a DESTDIR holding ';', no
# record of the install or one of an older build, a record that names a file of somebody
# else's, a relative path or another prefix's file, a record whose files are all gone already,
# the package's build folder (whose uninstall, traced, must
# remove nothing, and whose install outside its staging folder is refused), a staged install (DESTDIR,
# absolute or relative) beside a live file of the same name, a file changed since the
# install, a link or a folder in a file's place, a file of the user's in the project's own
# folder, and install folders given as absolute paths. No run of the uninstall may print a
# CMake warning.
#
# Everything is built and installed in a scratch folder: the build folders of your presets,
# and the record of your own install, are never touched. Prints one line per case as it
# goes, "ok: <case>" or "FAIL: <case>" with what went wrong below it.
#
#   tests/uninstall_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/arguments.sh
arguments "uninstall test" "tests/uninstall_test.sh (it takes no arguments)" "$@"
no_arguments "$@"
needs cmake
source_folder=$PWD

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/release
prefix="$scratch/my prefix"
failures=0
current=""
case_failures=0
skipped=()

# begin NAME: the case that follows; the one before it is reported.
begin() {
  end_case
  current=$1
  case_failures=$failures
}
end_case() {
  [[ -n $current ]] || return 0
  if ((failures > case_failures)); then
    echo "FAIL: $current"
  else
    echo "ok: $current"
  fi
  current=""
}
fail() {
  echo "  $*"
  failures=$((failures + 1))
}
# step WHAT COMMAND...: runs a step that the cases need, quietly; when it fails, says what
# failed, shows the end of its output, and stops.
step() {
  local what=$1 log=$scratch/step.log
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "FAIL: $what; its output ends:"
    tail -n 20 "$log" | sed 's/^/  /'
    exit 1
  fi
}
# no_warning OUTPUT: CMake printed no warning.
no_warning() {
  [[ $1 != *"CMake Warning"* ]] || fail "CMake printed a warning: $1"
}
# touched_outside FOLDER TRACE: the files that the successful calls in TRACE (strace -f -y of
# unlink, unlinkat, rmdir and the renames) removed or moved outside FOLDER, one a line. Each
# path is resolved as the call saw it: one relative to a folder descriptor, or to the working
# folder (AT_FDCWD), is joined to the folder that strace -y shows beside it; a relative path
# with no folder shown cannot be placed, and is given as it stands, which no folder holds.
touched_outside() {
  local folder trace=$2 path
  folder=$(realpath -m -- "$1")
  while IFS= read -r path; do
    [[ $path == /* ]] && path=$(realpath -m -- "$path")
    [[ $path == "$folder"/* ]] || printf '%s\n' "$path"
  done < <(perl -ne 'next if / = -1 /;
    next unless /^(?:\[pid\s+\d+\]\s+)?\w+\((.*)\)\s+=/;
    my $args = $1;
    while ($args =~ /(?:(?:AT_FDCWD|\d+)<([^>]*)>,\s*)?"((?:[^"\\]|\\.)*)"/g) {
      my ($dir, $path) = ($1, $2);
      print $path =~ m{^/} ? $path : defined $dir ? "$dir/$path" : $path, "\n";
    }' "$trace")
}
# The check of the trace, handed what it exists to find: a call relative to a folder
# descriptor, one relative to the working folder, a relative path with no folder, a rename out
# and a way out through "..", each outside; and inside calls, and failed calls, that it lets be.
cat >"$scratch/trace" <<'TRACE'
[pid  10] unlinkat(3</etc>, "passwd", 0) = 0
[pid  10] unlinkat(AT_FDCWD</home>, "user/file", 0) = 0
[pid  11] rmdir("relative")             = 0
renameat2(AT_FDCWD</inside>, "a", 4</elsewhere>, "b", RENAME_NOREPLACE) = 0
unlink("/inside/../outside") = 0
unlinkat(4</inside/sub>, "kept", 0) = 0
unlink("/inside/x") = 0
unlink("/etc/shadow") = -1 EACCES (Permission denied)
TRACE
if [[ $(touched_outside /inside "$scratch/trace") != $'/etc/passwd\n/home/user/file\nrelative\n/elsewhere/b\n/outside' ]]; then
  echo "FAIL: the trace check does not find what it is for: $(touched_outside /inside "$scratch/trace")"
  exit 1
fi

# uninstall [BUILD-FOLDER]: runs the uninstall target, and leaves its output in `report`, on
# one line: CMake folds a message over lines, so each blank-and-newline run is read as one
# blank.
uninstall() {
  local status=0
  report=$(cmake --build "${1:-$build}" --target uninstall 2>&1 | tr -s ' \n' ' ' &&
    exit "${PIPESTATUS[0]}") || status=$?
  no_warning "$report"
  return "$status"
}
# install_into PREFIX [CMAKE-INSTALL-OPTION...]: quietly, from the build folder.
install_into() {
  local where=$1
  shift
  step "install into $where" cmake --install "$build" --prefix "$where" "$@"
}
# survives DECOY CONTENT: the decoy is still there, as it was.
survives() {
  [[ -f $1 && ! -L $1 && $(cat "$1") == "$2" ]] || fail "the decoy $1 is gone or changed"
}
# refused WHAT EXPECTED MESSAGE: the uninstall failed, saying EXPECTED.
refused() {
  local what=$1 expected=$2
  if uninstall; then
    fail "$what: the uninstall succeeded"
  elif [[ $report != *"$expected"* ]]; then
    fail "$what: the uninstall says: $report"
  fi
}

begin "an uninstall without a manifest says there is nothing to uninstall"
if message=$(cmake "-DMANIFEST=$scratch/install_manifest.txt" \
  "-DINSTALLED=$scratch/installed_files.txt" -DOWN_FOLDER=share/doc/x \
  -P cmake/Uninstall.cmake 2>&1); then
  fail "an uninstall without a manifest succeeded"
elif [[ $message != *"nothing to uninstall: "* ]]; then
  fail "an uninstall without a manifest says: $message"
fi
no_warning "$message"
end_case

step "configure the release build" cmake --preset release -B "$build"
step "build the release build" cmake --build "$build"

begin "an install into a prefix or a DESTDIR with ';' is refused before it copies anything"
decoy="$scratch/nc semi"
touch "$decoy"
sleep 0.01
for setting in "prefix" "DESTDIR"; do
  if [[ $setting == prefix ]]; then
    target="$scratch/nc semi;colon prefix"
    command=(cmake --install "$build" --prefix "$target")
  else
    target="$scratch/nc semi;colon stage/opt/x"
    command=(env "DESTDIR=$scratch/nc semi;colon stage" cmake --install "$build" --prefix /opt/x)
  fi
  if message=$("${command[@]}" 2>&1 | tr -s ' \n' ' ' && exit "${PIPESTATUS[0]}"); then
    fail "an install with ';' in its $setting succeeded"
  elif [[ $message != *"cannot install into '$target'"* ]]; then
    fail "an install with ';' in its $setting says: $message"
  fi
done
[[ -f $decoy ]] || fail "the file the ';' would name is gone"
mapfile -t strays < <(find "$scratch" -path "$build" -prune -o -newer "$decoy" -print)
((${#strays[@]} == 0)) || fail "the refused install wrote: ${strays[*]}"
end_case

install_into "$prefix"
mapfile -t installed < <(find "$prefix" -type f | sort)
mapfile -t folders < <(find "$prefix" -type d | sort)
expected=$(wc -l <"$build/installed_files.txt")
begin "the install writes the project's files"
((${#installed[@]} == expected)) || fail "the install wrote ${#installed[@]} files, not $expected"
end_case

begin "the package's build folder refuses to uninstall, and removes nothing anywhere"
# The package, built as the README builds it but in a folder of its own, leaves the install's
# manifest alone.
step "configure the package build" cmake --preset package -B "$scratch/package"
step "build the package build" cmake --build "$scratch/package"
step "make the package" bash -c 'cd "$1" && cpack' - "$scratch/package"
# Its build folder installs only into the package's staging folder, with the live system's
# paths in its manifest: its uninstall refuses. That it removes nothing, of the live system's
# files or any other outside the build folder, shows in a trace of every call that could remove
# or move a file; the live system itself is never touched to find out.
if command -v strace >/dev/null; then
  trace=(strace -f -qq -y -o "$scratch/removals" -e signal=none
    -e trace=unlink,unlinkat,rmdir,rename,renameat,renameat2)
else
  trace=()
  skipped+=("whether the package folder's uninstall removes nothing: strace is not installed")
fi
if report=$("${trace[@]}" cmake --build "$scratch/package" --target uninstall 2>&1); then
  fail "the package folder's uninstall succeeded"
elif [[ $(tr -s ' \n' ' ' <<<"$report") != *"nothing was removed: this build folder makes the Debian package"* ]]; then
  fail "the package folder's uninstall says: $report"
fi
no_warning "$report"
if ((${#trace[@]})); then
  outside=$(touched_outside "$scratch/package" "$scratch/removals")
  [[ -z $outside ]] || fail "the package folder's uninstall removed or moved: $outside"
fi
end_case

begin "the package's build folder refuses to install outside the package's staging folder"
if message=$(cmake --install "$scratch/package" --prefix "$scratch/elsewhere" 2>&1); then
  fail "an install from the package folder succeeded"
elif [[ $(tr -s ' \n' ' ' <<<"$message") != *"nothing was installed: this build folder makes the Debian package"* ]]; then
  fail "an install from the package folder says: $message"
fi
no_warning "$message"
[[ ! -e $scratch/elsewhere ]] || fail "the refused install wrote: $(find "$scratch/elsewhere")"
end_case

# A record that names what it should not: nothing at all is removed, and the line is named.
record=$build/install_record.txt
cp "$record" "$scratch/record"
all_survive() {
  for file in "${installed[@]}"; do
    [[ -e $file ]] || fail "removed by an uninstall that was refused: $file"
  done
}
# with_line LINE: the install's record, with LINE after its last.
with_line() {
  cp "$scratch/record" "$record"
  printf '%s\n' "$1" >>"$record"
}
begin "an install that left no record, or a record of an older build, removes nothing"
rm "$record"
refused "no record" "nothing was removed: $record does not exist, so nothing says what the install wrote; install again from this build folder, then uninstall"
all_survive
grep -v '^PREFIX=' "$scratch/record" >"$record"
refused "an older record" "nothing was removed: $record does not begin with the install's DESTDIR and prefix; install again from this build folder, then uninstall"
all_survive
cp "$scratch/record" "$record"
end_case

begin "a record that names a file of somebody else's removes nothing"
with_line "$(sha256sum <"$decoy" | cut -d' ' -f1) $decoy"
refused "a foreign file" "'$decoy', is not a file that this project installs into '$prefix'"
all_survive
[[ -e $decoy ]] || fail "the foreign file is gone"
cp "$scratch/record" "$record"
end_case

begin "a record line that is not an absolute path, or not a file's record at all, removes nothing"
# Taken relative to the build folder, where the uninstall runs, it would name this decoy.
relative=share/doc/console-programs/copyright
mkdir -p "$build/${relative%/*}"
echo "a decoy in the build folder" >"$build/$relative"
with_line "$(sha256sum <"$build/$relative" | cut -d' ' -f1) $relative"
refused "a relative line" "'$relative', is not an absolute path"
all_survive
survives "$build/$relative" "a decoy in the build folder"
with_line "$relative"
refused "a line of no file" "'$relative', is not a file's SHA-256 and path"
all_survive
cp "$scratch/record" "$record"
end_case

begin "a record with another prefix's files removes nothing"
other="$scratch/other prefix"
install_into "$other"
tail -n +3 "$record" >"$scratch/other-files"
cp "$scratch/record" "$record"
cat "$scratch/other-files" >>"$record"
refused "another prefix" "'$other/bin/inventory', is not a file that this project installs into '$prefix'"
all_survive
[[ -e $other/bin/inventory ]] || fail "the other prefix's inventory is gone"
rm -rf "$other"
install_into "$prefix"
end_case

begin "the uninstall removes every file it installed and the project's own folder"
uninstall || fail "the uninstall failed: $report"
for file in "${installed[@]}"; do
  [[ ! -e $file ]] || fail "left behind: $file"
  [[ $report == *"Removed: $file"* ]] || fail "not reported as removed: $file"
done
own="$prefix/share/doc/console-programs"
[[ ! -e $own ]] || fail "the project's own folder is left behind: $own"
[[ $report == *"Removed: $own/ "* ]] || fail "the project's own folder is not reported removed"
for folder in "${folders[@]}"; do
  [[ $folder == "$own" || -d $folder ]] || fail "a folder that is not the project's was removed: $folder"
done
end_case

begin "a second uninstall finds the record stale and fails"
refused "a stale record" \
  "nothing was removed: none of the $expected files in $record exists under the prefix '$prefix' any more"
end_case

begin "a staged install is uninstalled from its stage, never from the live prefix"
stage=$scratch/stage
live=$scratch/live
mkdir -p "$live/bin"
echo "my own inventory" >"$live/bin/inventory"
DESTDIR=$stage install_into "$live"
uninstall || fail "the uninstall of a staged install failed: $report"
survives "$live/bin/inventory" "my own inventory"
[[ $report == *"Removed: $stage$live/bin/inventory"* ]] || fail "the staged inventory is not removed: $report"
mapfile -t left < <(find "$stage" -type f)
((${#left[@]} == 0)) || fail "the staged install left: ${left[*]}"
refused "a second uninstall of a staged install" \
  "nothing was removed: none of the $expected files in $record exists under the DESTDIR '$stage' any more"
end_case

begin "a stage named relative to where the install ran is uninstalled from there"
mkdir -p "$scratch/work" "$build/stage/opt/x/bin"
# Taken relative to the build folder, where the uninstall runs, the stage would name this.
echo "a decoy beside the build" >"$build/stage/opt/x/bin/inventory"
(cd "$scratch/work" && DESTDIR=stage install_into /opt/x)
cd /
uninstall || fail "the uninstall of a relative stage failed: $report"
cd "$source_folder"
[[ $report == *"Removed: $scratch/work/stage/opt/x/bin/inventory"* ]] ||
  fail "the relative stage's inventory is not reported removed: $report"
mapfile -t left < <(find "$scratch/work/stage" -type f)
((${#left[@]} == 0)) || fail "the relative stage is left: ${left[*]}"
survives "$build/stage/opt/x/bin/inventory" "a decoy beside the build"
rm -rf "$build/stage"
end_case

begin "a prefix named relative to where the install ran, or the root of a stage, is uninstalled"
(cd "$scratch/work" && install_into "relative prefix")
uninstall || fail "the uninstall of a relative prefix failed: $report"
[[ $report == *"Removed: $scratch/work/relative prefix/bin/inventory"* ]] ||
  fail "the relative prefix's inventory is not reported removed: $report"
root_stage=$scratch/root-stage
DESTDIR=$root_stage install_into /
uninstall || fail "the uninstall of a stage's root failed: $report"
[[ $report == *"Removed: $root_stage/bin/inventory"* ]] ||
  fail "the stage's inventory is not reported removed: $report"
for folder in "$scratch/work/relative prefix" "$root_stage"; do
  mapfile -t left < <(find "$folder" -type f)
  ((${#left[@]} == 0)) || fail "the uninstall left: ${left[*]}"
done
end_case

begin "a file changed since the install is kept and named, the others go, and it fails"
changed=$scratch/changed
install_into "$changed"
echo "changed by its user" >"$changed/bin/roster"
refused "a changed file" "Kept: $changed/bin/roster: changed since it was installed"
survives "$changed/bin/roster" "changed by its user"
[[ ! -e $changed/bin/inventory ]] || fail "an unchanged file is left beside a changed one"
end_case

begin "a link or a folder in a file's place is kept and named, never followed, and it fails"
edge=$scratch/edge
install_into "$edge"
echo "the link's target" >"$scratch/target"
rm "$edge/bin/roster" "$edge/bin/records" "$edge/bin/conversion"
ln -s "$scratch/target" "$edge/bin/roster"
ln -s "$scratch/nowhere" "$edge/bin/records"
mkdir "$edge/bin/conversion"
uninstall && fail "an uninstall that kept a link and a folder succeeded"
for file in roster records conversion; do
  [[ $report == *"Kept: $edge/bin/$file: not the file that was installed there"* ]] ||
    fail "$file is not named as kept: $report"
done
[[ $report == *"kept 3 of the $expected files"* ]] || fail "the count of kept files: $report"
survives "$scratch/target" "the link's target"
[[ -L $edge/bin/roster && -L $edge/bin/records && -d $edge/bin/conversion ]] ||
  fail "a link or the folder in a file's place is gone"
[[ ! -e $edge/bin/inventory && ! -e $edge/share/man/man1/records.1.gz ]] ||
  fail "the uninstall stopped before the files after the link"
end_case

begin "a file of the user's in the project's own folder keeps the folder, and it is not reported removed"
userdoc=$scratch/userdoc
install_into "$userdoc"
own="$userdoc/share/doc/console-programs"
echo "my notes" >"$own/notes"
uninstall || fail "the uninstall with a file of the user's in its folder failed: $report"
survives "$own/notes" "my notes"
[[ ! -e $own/copyright ]] || fail "the project's copyright is left beside the user's file"
[[ $report != *"Removed: $own/ "* ]] || fail "the folder that was kept is reported removed"
end_case

begin "install folders given as absolute paths: another page there stays"
pages="$scratch/man pages"
step "configure an absolute page folder" cmake "$build" "-DCMAKE_INSTALL_MANDIR=$pages"
install_into "$scratch/absolute prefix"
[[ -f "$pages/man1/records.1.gz" ]] || fail "no page installed under the absolute folder $pages"
echo "another page" >"$pages/man1/other.1"
uninstall || fail "the uninstall with an absolute page folder failed: $report"
[[ ! -e "$pages/man1/records.1.gz" ]] || fail "a page under the absolute folder is left"
survives "$pages/man1/other.1" "another page"
end_case

begin "a staged install with an absolute documents folder leaves no empty folder of its own"
step "configure an absolute documents folder" cmake "$build" \
  -DCMAKE_INSTALL_DATAROOTDIR=/usr/share -DCMAKE_INSTALL_MANDIR=/usr/share/man
documents=$scratch/documents-stage
DESTDIR=$documents install_into /usr
uninstall || fail "the uninstall of a stage with absolute folders failed: $report"
[[ ! -e $documents/usr/share/doc/console-programs ]] || fail "the project's own folder is left"
[[ $report == *"Removed: $documents/usr/share/doc/console-programs/ "* ]] ||
  fail "the project's own folder is not reported removed: $report"
[[ -d $documents/usr/share/doc ]] || fail "a folder that is not the project's was removed"
end_case

cd "$source_folder"
if ((failures)); then
  echo "uninstall test: $failures failure(s)"
  exit 1
fi
if ((${#skipped[@]})); then
  # 77: a skip, as CTest and Automake read it, which no caller takes for a pass.
  echo "uninstall test: skipped in part: ${skipped[*]}"
  exit 77
fi
echo "uninstall test: passed"
