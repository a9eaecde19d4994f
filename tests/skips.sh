#!/usr/bin/env bash
# Says how many tests of one ctest run were skipped, and why, from the JUnit report that the test
# presets write (tests-<preset>.xml, in the folder of the build they run); and fails on any skip
# that is not EXPECTED, each a test name or a pattern of them ('MemoryRunsOut.SaysWhatFor/*'): a
# skip that the machine should not have passes ctest, but not this.
#
#   tests/skips.sh build/asan/tests-asan.xml 'MemoryRunsOut.SaysWhatFor/*' ...
set -euo pipefail
source "$(dirname "$0")/../scripts/arguments.sh"
arguments skips "tests/skips.sh REPORT.xml [EXPECTED...]" "$@"
(($#)) || refuse "it takes a report, and was given: nothing"
report=$1
shift
[[ -f $report ]] || refuse "no such report: $report"
grep -q '^<testsuite' "$report" || refuse "'$report' is not a JUnit report of ctest"

# One line per skipped test, "<name><tab><reason>": the reason is the line after GoogleTest's
# "<file>:<line>: Skipped", or else the last line the test wrote.
skipped=$(awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /^\t<testcase name="/ {
    name = $0; sub(/^\t<testcase name="/, "", name); sub(/".*/, "", name)
    skip = 0; reason = ""; last = ""; afterSkipped = 0
    next
  }
  /^\t\t<skipped / { skip = 1; next }
  /^\t<\/testcase>/ {
    if (skip) print text(name) "\t" text(reason != "" ? reason : last)
    skip = 0
    next
  }
  skip {
    line = $0; sub(/^\t\t<system-out>/, "", line); sub(/<\/system-out>$/, "", line)
    if (afterSkipped && reason == "") reason = line
    afterSkipped = line ~ /: Skipped$/
    if (line != "") last = line
  }' "$report")

lines=()
unexpected=0
while IFS=$'\t' read -r name reason; do
  [[ -n $name ]] || continue
  expected=""
  for pattern in "$@"; do
    # shellcheck disable=SC2053 # a pattern, on purpose
    [[ $name == $pattern ]] && expected=yes
  done
  if [[ -n $expected ]]; then
    lines+=("  $name: $reason")
  else
    lines+=("  $name: $reason (not expected here)")
    unexpected=$((unexpected + 1))
  fi
done <<<"$skipped"
echo "skips: ${#lines[@]} test(s) of $report skipped"
((${#lines[@]} == 0)) || printf '%s\n' "${lines[@]}"
if ((unexpected)); then
  echo "skips: $unexpected test(s) skipped that this machine should run" >&2
  exit 1
fi
