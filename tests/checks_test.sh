#!/usr/bin/env bash
# The scripts that check something are checked themselves: each is handed the fault it exists
# to find, and must fail and name it.
#
# - scripts/lint, in scratch checkouts with one finding each: of clang-format (in a source and
#   in a header), of clang-tidy, of cppcheck; and in a built one with nothing wrong, which passes
#   whatever the ignored build folder holds.
# - tests/package_test.sh, with PACKAGE.deb doctored, three faults at once: inventory writes its
#   whole output and then fails; conversion writes its whole output, ends with 0, and complains
#   on standard error; roster is built without BIND_NOW.
# - tests/reproducible_package.sh, with two copies of PACKAGE.deb one byte apart.
# - scripts/benchmark, with a valgrind that fails or counts nothing, and a strace that cannot
#   trace or counts nothing.
# - tests/skips.sh, on a ctest run with a skip it expects and one it does not.
#
# Prints "ok: <case>" or "FAIL: <case>" for each. A part whose tools are missing is skipped,
# and then the status is 77, which no caller takes for a pass.
#
#   tests/checks_test.sh build/package/console-programs_*_amd64.deb
set -uo pipefail
source "$(dirname "$0")/../scripts/arguments.sh"
arguments "checks test" "tests/checks_test.sh PACKAGE.deb" "$@"
(($# == 1)) || refuse "it takes one package, and was given: ${*:-nothing}"
[[ -f $1 ]] || refuse "no such package: $1"
deb=$(realpath -- "$1")
[[ -f $(dirname "$deb")/programs.txt ]] || refuse "no programs.txt beside $1: give a .deb in its build folder"
cd "$(dirname "$0")/.."
source_folder=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
skipped=()

# expect_failure CASE FINDING COMMAND...: COMMAND fails, and what it prints holds FINDING, each
# line of it. With FINDING empty, COMMAND passes instead.
expect_failure() {
  local name=$1 finding=$2 output code=0 line wrong=0
  shift 2
  output=$("$@" 2>&1) || code=$?
  if [[ -z $finding ]]; then
    ((code == 0)) || wrong=1
  else
    ((code != 0)) || wrong=1
    while IFS= read -r line; do
      [[ $output == *"$line"* ]] || wrong=1
    done <<<"$finding"
  fi
  if ((wrong)); then
    echo "FAIL: $name: status $code; its output ends:"
    tail -n 15 <<<"$output" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# The comparison itself, once: a check that fails for another reason (a scratch checkout that
# does not configure, say) has not found the fault, and counts as a failure here.
control=$(expect_failure "control" "the planted finding" sh -c 'echo "another failure"; exit 1')
if [[ $control != "FAIL: control"* ]]; then
  echo "FAIL: a failure that does not name its finding was taken for it: $control"
  failures=$((failures + 1))
fi

# A checkout for lint of `source` and a second, clean file (cppcheck shows its progress only
# over more than one), with the project's settings and scripts. The file with the finding is
# not yet tracked by git, as a new one is until it is added: lint reads it all the same.
lint_checkout() {
  local folder=$1 source=$2
  mkdir -p "$folder/scripts"
  cp "$source_folder/scripts/lint" "$source_folder/scripts/arguments.sh" \
    "$source_folder/scripts/progress.sh" "$folder/scripts/"
  cp "$source_folder/.clang-format" "$source_folder/.clang-tidy" "$folder/"
  cat >"$folder/CMakePresets.json" <<'JSON'
{"version": 6,
 "configurePresets": [{"name": "dev", "binaryDir": "${sourceDir}/build/dev",
                       "cacheVariables": {"CMAKE_CXX_STANDARD": "20"}}]}
JSON
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(one LANGUAGES CXX)\n' >"$folder/CMakeLists.txt"
  printf 'set(CMAKE_EXPORT_COMPILE_COMMANDS ON)\nadd_executable(one one.cpp two.cpp)\n' \
    >>"$folder/CMakeLists.txt"
  printf '%s\n' "$source" >"$folder/one.cpp"
  printf '%s\n' 'int two()' '{' '    return 2;' '}' >"$folder/two.cpp"
  git -C "$folder" init -q && git -C "$folder" add -A && git -C "$folder" rm -q --cached one.cpp
}

if command -v clang-format >/dev/null && command -v clang-tidy >/dev/null &&
  command -v cppcheck >/dev/null && command -v git >/dev/null; then
  lint_checkout "$scratch/format" 'int main()  { return 0; }'
  printf '%s\n' 'inline int one()  { return 1; }' >"$scratch/format/one.h"
  expect_failure "lint finds what clang-format would change, in a source and in a header" \
    "one.cpp:1:11: error: code should be clang-formatted"$'\n'"one.h:1:17: error: code should be clang-formatted" \
    "$scratch/format/scripts/lint"
  # A checkout with nothing wrong in it, built: what git ignores there (the build's own sources)
  # is not the project's to check.
  lint_checkout "$scratch/built" 'int main()
{
    return 0;
}'
  printf '/build/\n' >"$scratch/built/.gitignore"
  mkdir -p "$scratch/built/build/dev"
  printf '%s\n' 'int generated()  { return 0; }' >"$scratch/built/build/dev/generated.cpp"
  expect_failure "lint passes a built checkout with nothing wrong in it" "" \
    "$scratch/built/scripts/lint"
  lint_checkout "$scratch/tidy" 'int main()
{
    int* none = 0;
    return none == nullptr ? 0 : 1;
}'
  expect_failure "lint finds what clang-tidy reports" "[modernize-use-nullptr" "$scratch/tidy/scripts/lint"
  lint_checkout "$scratch/cppcheck" 'int main(int argc, char** /*argv*/)
{
    if (argc > 1) {
        return 1;
    }
    if (argc > 1) {
        return 2;
    }
    return 0;
}'
  expect_failure "lint finds what cppcheck reports" "[identicalConditionAfterEarlyExit]" \
    "$scratch/cppcheck/scripts/lint"
else
  skipped+=("lint's own check: clang-format, clang-tidy, cppcheck or git is not installed")
fi

# doctored NAME EDIT: a copy of the package, in a folder of its own with programs.txt, changed by
# the command EDIT run in its unpacked tree, its sums made anew; its path.
doctored() {
  local name=$1 edit=$2 tree=$scratch/$1/tree
  mkdir -p "$scratch/$name"
  cp "$(dirname "$deb")/programs.txt" "$scratch/$name/"
  dpkg-deb -R "$deb" "$tree"
  (cd "$tree" && eval "$edit")
  # The sums of what the edit changed, as dpkg-deb does not make them: lintian, in the package
  # test, must find nothing but the fault planted.
  (cd "$tree" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b "$tree" "$scratch/$name/${deb##*/}" >/dev/null
  echo "$scratch/$name/${deb##*/}"
}

# stand_in NAME PROGRAM STATUS [COMPLAINT [BINDING]]: $scratch/NAME, a program that writes
# PROGRAM's described output whole, and COMPLAINT, if not empty, on standard error, then ends
# with STATUS; hardened as the package's programs are, its symbols bound as BINDING says (now,
# unless lazy). Each doctored program is a real one, so that the package test gets past its
# hardening checks and comes to what the case is about.
stand_in() {
  local name=$1 program=$2 status=$3 complaint=${4:-} binding=${5:-now}
  {
    printf '#include <cstdio>\nint main()\n{\n    std::fputs(R"('
    cat "tests/programs/$program/output"
    printf ')", stdout);\n    std::fputs("%s", stderr);\n    return %d;\n}\n' \
      "${complaint:+$complaint\\n}" "$status"
  } >"$scratch/$name.cpp"
  g++ -O2 -fstack-protector-all -fPIE -pie -Wl,-z,relro "-Wl,-z,$binding" \
    -o "$scratch/$name" "$scratch/$name.cpp"
  objcopy --strip-all --remove-section=.comment "$scratch/$name"
}

if command -v dpkg-deb >/dev/null && command -v g++ >/dev/null && command -v readelf >/dev/null; then
  # Three faults, one a program, in one package: inventory writes its whole output, then fails;
  # conversion writes its whole output and ends with 0, but complains on the way; roster writes
  # its lines, as described, but is linked without BIND_NOW. Each must be found and counted.
  stand_in failing-inventory inventory 1
  stand_in complaining-conversion conversion 0 "conversion: something went wrong"
  stand_in lazy-roster roster 0 "" lazy
  faults=$(doctored faults "cp '$scratch/failing-inventory' usr/bin/inventory
    cp '$scratch/complaining-conversion' usr/bin/conversion
    cp '$scratch/lazy-roster' usr/bin/roster")
  expect_failure "the package test finds a program that fails after its last line, one that writes on standard error, and one without BIND_NOW" \
    "FAIL: inventory: status 1"$'\n'"FAIL: conversion: status 0"$'\n'"FAIL: roster is not hardened: no BIND_NOW"$'\n'"package test: 3 failure(s)" \
    tests/package_test.sh "$faults"
  # The same package, one byte of its last member changed.
  cp "$deb" "$scratch/other.deb"
  size=$(stat -c %s "$scratch/other.deb")
  printf 'X' | dd of="$scratch/other.deb" bs=1 seek=$((size - 1)) conv=notrunc status=none
  expect_failure "the reproducible check finds two packages one byte apart" \
    "FAIL: the two packages differ" \
    tests/reproducible_package.sh "$deb" "$scratch/other.deb"
else
  skipped+=("the package checks' own check: dpkg-deb, g++ or readelf is not installed")
fi

# The benchmark with a measuring tool that fails, or counts nothing: it stops there, showing what
# the tool said, rather than print rows of nothing. It builds its own preset first, a few
# seconds. tool_in FOLDER NAME LINE...: a script NAME of those lines, first in PATH there.
tool_in() {
  local folder=$scratch/$1 name=$2
  shift 2
  mkdir -p "$folder"
  printf '%s\n' '#!/bin/sh' "$@" >"$folder/$name"
  chmod +x "$folder/$name"
}
if command -v strace >/dev/null && command -v valgrind >/dev/null && [[ -x /usr/bin/time ]]; then
  tool_in failing-valgrind valgrind 'echo "valgrind: fails here on purpose" >&2' 'exit 1'
  expect_failure "the benchmark stops where valgrind fails, and shows why" \
    "valgrind: fails here on purpose" env PATH="$scratch/failing-valgrind:$PATH" scripts/benchmark
  tool_in idle-valgrind valgrind 'echo "==1== Collected : 0" >&2'
  expect_failure "the benchmark stops where callgrind counts nothing" \
    "callgrind counted no instructions of build/benchmark/bin/inventory" \
    env PATH="$scratch/idle-valgrind:$PATH" scripts/benchmark
  # A strace refused by ptrace, as in a container: here because a strace traces it already.
  # Beside it, a valgrind that counts at once, so that the benchmark comes to strace soon.
  counting='echo "==1== Collected : 1000" >&2'
  tool_in refused-strace valgrind "$counting"
  tool_in refused-strace strace "exec $(command -v strace) -f -o /dev/null $(command -v strace) \"\$@\""
  expect_failure "the benchmark stops where strace cannot trace" \
    "benchmark: strace failed on build/benchmark/bin/inventory" \
    env PATH="$scratch/refused-strace:$PATH" scripts/benchmark
  # A strace that runs the program untraced, and counts nothing.
  tool_in idle-strace valgrind "$counting"
  tool_in idle-strace strace 'while [ "$1" != -o ]; do shift; done' ': >"$2"' 'shift 2' 'exec "$@"'
  expect_failure "the benchmark stops where strace counts nothing" \
    "strace counted no writes of build/benchmark/bin/inventory" \
    env PATH="$scratch/idle-strace:$PATH" scripts/benchmark
else
  skipped+=("the benchmark's own check: strace, valgrind or /usr/bin/time (package time) is not installed")
fi

# The skip report, on a run of ctest whose tests skip as this project's do: by status 77, and by
# GoogleTest's mark. A skip it is not told to expect fails it, naming the test and the reason;
# told to expect both, it passes.
if command -v ctest >/dev/null; then
  mkdir -p "$scratch/skips"
  cat >"$scratch/skips/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(skips NONE)
enable_testing()
add_test(NAME Tool.Missing COMMAND sh -c "echo 'a tool is missing'; exit 77")
set_tests_properties(Tool.Missing PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Suite.Case/row COMMAND printf "x.cpp:1: Skipped\nnot in this build\n[  SKIPPED ] Suite.Case/row\n")
set_tests_properties(Suite.Case/row PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Runs COMMAND true)
CMAKE
  cmake -S "$scratch/skips" -B "$scratch/skips/build" >/dev/null
  (cd "$scratch/skips/build" && ctest --output-junit report.xml >/dev/null)
  report=$scratch/skips/build/report.xml
  expect_failure "the skip report fails on a skip it was not told of" \
    "Tool.Missing: a tool is missing (not expected here)" tests/skips.sh "$report" 'Suite.Case/*'
  expect_failure "the skip report names the reason GoogleTest gave" \
    "Suite.Case/row: not in this build (not expected here)" tests/skips.sh "$report" Tool.Missing
  if ! tests/skips.sh "$report" Tool.Missing 'Suite.Case/*' >/dev/null 2>&1; then
    echo "FAIL: the skip report failed on skips it was told to expect"
    failures=$((failures + 1))
  else
    echo "ok: the skip report passes the skips it expects"
  fi
else
  skipped+=("the skip report's own check: ctest is not installed")
fi

if ((failures)); then
  echo "checks test: $failures failure(s)"
  exit 1
fi
if ((${#skipped[@]})); then
  printf 'checks test: skipped in part: %s\n' "${skipped[@]}"
  exit 77
fi
echo "checks test: passed"
