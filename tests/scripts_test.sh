#!/usr/bin/env bash
# The repository's scripts refuse at once an argument they cannot use: each case must end within
# seconds with status 2, before anything is built or run, its standard error exactly the
# refusal, naming what was given, and the usage line. Each answers --help with
# its usage line on standard output.
#
#   tests/scripts_test.sh
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/arguments.sh
arguments "scripts test" "tests/scripts_test.sh (it takes no arguments)" "$@"
no_arguments "$@"

failures=0
# check STATUS EXPECTED-OUT EXPECTED-ERR COMMAND...: COMMAND ends at once with STATUS, its
# standard output and standard error exactly as expected.
check() {
  local status=$1 expected_out=$2 expected_err=$3 out err code
  shift 3
  err=$(mktemp)
  out=$(timeout 10 "$@" 2>"$err" </dev/null)
  code=$?
  if [[ $code != "$status" || $out != "$expected_out" || $(cat "$err") != "$expected_err" ]]; then
    echo "FAIL: $*: status $code, output '$out', errors '$(cat "$err")'"
    failures=$((failures + 1))
  else
    echo "ok: $*"
  fi
  rm -f "$err"
}
# refuses STATUS MESSAGE USAGE COMMAND...: COMMAND refuses with STATUS, writing MESSAGE and then
# USAGE, if not empty, on standard error and nothing on standard output.
refuses() {
  local status=$1 message=$2 usage=$3
  shift 3
  check "$status" "" "$message${usage:+$'\n'$usage}" "$@"
}
# helps USAGE COMMAND...: COMMAND --help writes USAGE on standard output and ends with 0.
helps() {
  local usage=$1
  shift
  check 0 "$usage" "" "$@" --help
}

fuzz="usage: scripts/fuzz [seconds]"
seconds="is not a number of seconds: give a whole number from 1 up, or nothing for 60"
refuses 2 "fuzz: 'abc' $seconds" "$fuzz" scripts/fuzz abc
refuses 2 "fuzz: '0' $seconds" "$fuzz" scripts/fuzz 0
refuses 2 "fuzz: '-5' $seconds" "$fuzz" scripts/fuzz -5
refuses 2 "fuzz: '1.5' $seconds" "$fuzz" scripts/fuzz 1.5
refuses 2 "fuzz: it takes one number of seconds at most, and was given: 5 6" "$fuzz" \
  scripts/fuzz 5 6
helps "$fuzz" scripts/fuzz

for script in scripts/lint scripts/benchmark tests/uninstall_test.sh tests/scripts_test.sh; do
  name=${script##*/}
  name=${name%.sh}
  name=${name//_/ }
  usage="usage: $script (it takes no arguments)"
  refuses 2 "$name: it takes no arguments, and was given: extra" "$usage" "$script" extra
  refuses 2 "$name: it takes no arguments, and was given: --help extra" "$usage" \
    "$script" --help extra
  helps "$usage" "$script"
done
# Outside a git checkout, lint says so at once, rather than pass or fail on no files.
outside=$(mktemp -d)
mkdir "$outside/scripts"
cp scripts/lint scripts/arguments.sh "$outside/scripts/"
refuses 1 "lint: $outside is not a git checkout: lint checks the sources that git tracks" "" \
  "$outside/scripts/lint"
rm -rf "$outside"

# A script whose tool is missing skips, status 77, naming the tool and its package, before it
# builds or runs anything: here with a PATH that holds only what a script needs to start.
bare=$(mktemp -d)
ln -s "$(command -v bash)" "$(command -v dirname)" "$bare/"
refuses 77 "lint: skipped: git is not installed (as root: apt-get install git)" "" \
  env PATH="$bare" scripts/lint
for script in scripts/benchmark scripts/fuzz; do
  refuses 77 "${script#scripts/}: skipped: cmake is not installed (as root: apt-get install cmake)" \
    "" env PATH="$bare" "$script"
done
rm -rf "$bare"

# CI installs packages as root: it runs here with a PATH that finds nothing, so that if it ever
# failed to refuse, it would stop at its first command instead.
ci="usage: bash .ci/run (it takes no arguments)"
refuses 2 "ci: it takes no arguments, and was given: extra" "$ci" env -i PATH=/nonexistent /bin/bash .ci/run extra
helps "$ci" env -i PATH=/nonexistent /bin/bash .ci/run

# Every refusal of an argument, a file that is not there or not the project's package among
# them, ends with status 2 and the usage line, before anything is built.
package="usage: tests/package_test.sh PACKAGE.deb"
refuses 2 "package test: it takes one package, and was given: nothing" "$package" \
  tests/package_test.sh
refuses 2 "package test: it takes one package, and was given: a.deb b.deb" "$package" \
  tests/package_test.sh a.deb b.deb
refuses 2 "package test: no such package: --bogus" "$package" tests/package_test.sh --bogus
refuses 2 "package test: no such package: /nonexistent.deb" "$package" \
  tests/package_test.sh /nonexistent.deb
refuses 2 "package test: '/etc/passwd' is not a Debian package" "$package" \
  tests/package_test.sh /etc/passwd
helps "$package" tests/package_test.sh

reproducible="usage: tests/reproducible_package.sh PACKAGE.deb [OTHER.deb]"
refuses 2 "reproducible package: it takes one package, or two, and was given: nothing" \
  "$reproducible" tests/reproducible_package.sh
refuses 2 "reproducible package: it takes one package, or two, and was given: a b c" \
  "$reproducible" tests/reproducible_package.sh a b c
refuses 2 "reproducible package: no such package: --bogus" "$reproducible" \
  tests/reproducible_package.sh --bogus
refuses 2 "reproducible package: no such package: /nonexistent.deb" "$reproducible" \
  tests/reproducible_package.sh /nonexistent.deb
refuses 2 "reproducible package: '/etc/passwd' is not a Debian package" "$reproducible" \
  tests/reproducible_package.sh /etc/passwd
helps "$reproducible" tests/reproducible_package.sh
# A package named relative to the folder the script is run in is read there.
refuses 2 "reproducible package: 'passwd' is not a Debian package" "$reproducible" \
  sh -c 'cd /etc && exec "$1" passwd' - "$PWD/tests/reproducible_package.sh"
refuses 2 "package test: 'passwd' is not a Debian package" "$package" \
  sh -c 'cd /etc && exec "$1" passwd' - "$PWD/tests/package_test.sh"

# Packages that only look like the project's: one of another version, and one whose name only
# begins with the project's, as a debug symbols package does. Each is refused at once, before
# anything is built or unpacked.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
# fake_package NAME VERSION: a package of that name and version, and nothing else; its path.
fake_package() {
  local tree=$scratch/$1-$2
  mkdir -p "$tree/DEBIAN"
  printf '%s\n' "Package: $1" "Version: $2" "Architecture: all" "Maintainer: Nobody <nobody@invalid>" \
    "Description: not the project's" >"$tree/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$tree" "$scratch/${1}_$2_all.deb" >/dev/null
  echo "$scratch/${1}_$2_all.deb"
}
older=$(fake_package console-programs 0.9.9)
refuses 2 "reproducible package: '$older' is not console-programs $version, which this checkout builds: it is console-programs 0.9.9" \
  "$reproducible" tests/reproducible_package.sh "$older"
symbols=$(fake_package console-programs-dbgsym "$version")
refuses 2 "package test: '$symbols' is a package of console-programs-dbgsym, not of console-programs" \
  "$package" tests/package_test.sh "$symbols"
refuses 2 "reproducible package: '$symbols' is not console-programs $version, which this checkout builds: it is console-programs-dbgsym $version" \
  "$reproducible" tests/reproducible_package.sh "$symbols"

checks="usage: tests/checks_test.sh PACKAGE.deb"
refuses 2 "checks test: it takes one package, and was given: nothing" "$checks" \
  tests/checks_test.sh
refuses 2 "checks test: no such package: --bogus" "$checks" tests/checks_test.sh --bogus
helps "$checks" tests/checks_test.sh

release_date="usage: tests/release_date_test.sh BUILD-FOLDER"
refuses 2 "release date test: it takes one build folder, and was given: nothing" \
  "$release_date" tests/release_date_test.sh
refuses 2 "release date test: 'no/such/build' is not a build folder: it has no programs.txt" \
  "$release_date" tests/release_date_test.sh no/such/build
helps "$release_date" tests/release_date_test.sh
# The release date's own CMake script, run alone without the changelog it reads, names the
# setting it lacks (CMake frames the message in lines of its own).
said=$(cmake -P cmake/ReleaseDate.cmake 2>&1 </dev/null)
code=$?
if ((code == 0)) || [[ $said != *"no changelog to read: name one with -DCHANGELOG=<changelog>"* ]]; then
  echo "FAIL: cmake -P cmake/ReleaseDate.cmake: status $code, said '$said'"
  failures=$((failures + 1))
else
  echo "ok: cmake -P cmake/ReleaseDate.cmake"
fi

skips="usage: tests/skips.sh REPORT.xml [EXPECTED...]"
refuses 2 "skips: it takes a report, and was given: nothing" "$skips" tests/skips.sh
refuses 2 "skips: no such report: /nonexistent.xml" "$skips" tests/skips.sh /nonexistent.xml
refuses 2 "skips: '/etc/passwd' is not a JUnit report of ctest" "$skips" tests/skips.sh /etc/passwd
helps "$skips" tests/skips.sh

# The helpers are sourced, not run: run, each says so.
arguments="usage: source scripts/arguments.sh (in a bash script; it is not run)"
refuses 2 "arguments.sh: it is sourced by the repository's scripts, not run" "$arguments" \
  scripts/arguments.sh
helps "$arguments" scripts/arguments.sh
progress="usage: source scripts/progress.sh (in a bash script; it is not run)"
refuses 2 "progress.sh: it is sourced by the scripts that show progress, not run" "$progress" \
  scripts/progress.sh
refuses 2 "progress.sh: it is sourced by the scripts that show progress, not run" "$progress" \
  bash scripts/progress.sh
helps "$progress" bash scripts/progress.sh

# A long step shows a line at every beat however long it takes, with the time the step has
# taken (here in a script a hundred seconds old, so that its age cannot pass for it), keeps its
# own status, and takes its beat with it when it ends: a beat left sleeping would hold the
# caller's output.
source scripts/progress.sh
beats=$(SECONDS=100 && PROGRESS_INTERVAL=0.4 with_progress "a step" sleep 1.5 2>&1)
beat='a step: still working \([0-9] s\)'
if ! [[ $beats =~ ^$beat($'\n'$beat)*$ ]]; then
  echo "FAIL: with_progress beat as: '$beats'"
  failures=$((failures + 1))
else
  echo "ok: with_progress beats while a step runs, with the step's own time"
fi
code=0
PROGRESS_INTERVAL=1 with_progress "a step" sh -c 'exit 3' 2>/dev/null || code=$?
if ((code != 3)); then
  echo "FAIL: with_progress turned the status 3 into $code"
  failures=$((failures + 1))
else
  echo "ok: with_progress keeps the step's status"
fi
# A step that fails partway stops there, as it would in its script without the beat: `set -e`
# holds inside it.
went_on=$(bash -c 'set -euo pipefail; source scripts/progress.sh
  step() { false; echo "went on"; }
  with_progress "a step" step' 2>&1)
code=$?
if ((code == 0)) || [[ -n $went_on ]]; then
  echo "FAIL: with_progress went on after a failure inside its step: status $code, '$went_on'"
  failures=$((failures + 1))
else
  echo "ok: with_progress stops a step at its first failure"
fi
# in_session SESSION [NAME]: the processes of SESSION still running (named NAME, if given), as
# /proc shows them, without a tool that may not be installed.
in_session() {
  local stat line name fields
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    # "<pid> (<name>) <state> <parent> <group> <session> ...": the name may hold ") ".
    name=${line#*(}
    name=${name%) *}
    read -r -a fields <<<"${line##*) }"
    if [[ ${fields[3]} == "$1" && ${fields[0]} != Z && ( -z ${2:-} || $name == "$2" ) ]]; then
      echo "${line%% *}"
    fi
  done
}
# A script killed while its step runs takes the beat with it: the beat watches the script.
# The script leads a session of its own, so that whatever is left of it can be found and ended.
setsid bash -c 'source scripts/progress.sh
  PROGRESS_INTERVAL=0.1 with_progress "a step" sh -c "exec 2>/dev/null; exec sleep 30"' \
  </dev/null >/dev/null 2>&1 &
session=$!
# Not this script's job to report on: its end by SIGKILL is the point.
disown "$session"
sleep 0.5
kill -KILL "$session"
for _ in $(seq 50); do
  [[ -z $(in_session "$session" bash) ]] && break
  sleep 0.1
done
if [[ -n $(in_session "$session" bash) ]]; then
  echo "FAIL: with_progress beat on after its script was killed"
  failures=$((failures + 1))
else
  echo "ok: with_progress's beat ends with its script"
fi
mapfile -t left < <(in_session "$session")
((${#left[@]} == 0)) || kill -KILL "${left[@]}" 2>/dev/null
# Ctrl-C (SIGINT to the script's process group, SIGINT at its default as a shell at a terminal
# starts it) ends the step and the beat with the script: a step run as a job in the background
# of a script would ignore it and run on.
setsid env --default-signal=INT bash -c 'source scripts/progress.sh
  PROGRESS_INTERVAL=30 with_progress "a step" sleep 30' </dev/null >/dev/null 2>&1 &
session=$!
disown "$session"
for _ in $(seq 200); do
  (($(in_session "$session" sleep | wc -l) == 2)) && break
  sleep 0.1
done
kill -INT -- "-$session"
for _ in $(seq 200); do
  [[ -z $(in_session "$session") ]] && break
  sleep 0.1
done
mapfile -t left < <(in_session "$session")
if ((${#left[@]})); then
  echo "FAIL: with_progress left ${#left[@]} process(es) running after Ctrl-C"
  failures=$((failures + 1))
  kill -KILL "${left[@]}" 2>/dev/null
else
  echo "ok: with_progress's step and beat end at Ctrl-C"
fi
started=$SECONDS
quiet=$(with_progress "a step" sleep 0.5 2>&1)
if ((SECONDS - started > 3)) || [[ -n $quiet ]]; then
  echo "FAIL: with_progress held its caller $((SECONDS - started)) s after a step of half a second"
  failures=$((failures + 1))
else
  echo "ok: with_progress ends with its step"
fi

if ((failures)); then
  echo "scripts test: $failures failure(s)"
  exit 1
fi
