#!/usr/bin/env bash
# The release date that the build reads from the changelog's newest entry (for the manual
# pages) and its moment (for the package's time stamps) are what Debian's own tools read there,
# for entries in several zones, with more than one entry, and whatever the build machine's
# time zone; and the pages of BUILD-FOLDER carry the date of packaging/changelog.
#
#   tests/release_date_test.sh BUILD-FOLDER
set -euo pipefail
source "$(dirname "$0")/../scripts/arguments.sh"
arguments "release date test" "tests/release_date_test.sh BUILD-FOLDER" "$@"
(($# == 1)) || refuse "it takes one build folder, and was given: ${*:-nothing}"
# Read where the script is run, before it moves to the source folder.
[[ -f $1/programs.txt ]] || refuse "'$1' is not a build folder: it has no programs.txt"
build=$(realpath -- "$1")
cd "$(dirname "$0")/.."
if ! command -v dpkg-parsechangelog >/dev/null; then
  echo "release date test: skipped: dpkg-parsechangelog is not installed (package dpkg-dev)"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The day an entry's date names, as written there: "Thu, 17 Dec 2026 00:30:00 +1400" is
# 2026-12-17, whatever the moment is in another zone.
day_written() {
  local months=(Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec) day month year number
  read -r _ day month year _ <<<"$1"
  for number in "${!months[@]}"; do
    if [[ ${months[number]} == "$month" ]]; then
      printf '%s-%02d-%02d\n' "$year" $((number + 1)) $((10#$day))
      return
    fi
  done
  echo "no month in '$1'" >&2
  return 1
}

# entry VERSION DATE: one changelog entry.
entry() {
  printf 'console-programs (%s) unstable; urgency=medium\n\n  * A change.\n\n' "$1"
  printf ' -- Console programs developers <developers@console-programs.invalid>  %s\n\n' "$2"
}

changelogs=(
  "Wed, 16 Dec 2026 12:00:00 +0000"
  "Thu, 17 Dec 2026 00:30:00 +1400"
  "Wed, 16 Dec 2026 23:30:00 -1100"
  "Fri, 01 Jan 2027 00:05:00 +0100"
  "Mon, 04 Jan 2027 09:00:00 +0200|Wed, 16 Dec 2026 12:00:00 +0000|Tue, 15 Dec 2026 08:00:00 -0500"
  # Days 08 and 09, which a number with a leading zero would read as octal; the 8th also has no
  # local midnight in the last zone below.
  "Sun, 08 Mar 2026 12:00:00 -0500"
  "Mon, 09 Mar 2026 00:10:00 +0100"
)
# Unset, UTC, the earliest and the latest zones, and one whose clocks go from 00:00 to 01:00 on
# 8 March 2026, as Havana's do: a day read in the build machine's zone there has no midnight.
zones=("" UTC0 KIR-14 SST+11 EST+5 "CST5CDT,M3.2.0/0,M11.1.0/1")
for number in "${!changelogs[@]}"; do
  changelog=$scratch/changelog-$number
  IFS='|' read -r -a dates <<<"${changelogs[number]}"
  : >"$changelog"
  for at in "${!dates[@]}"; do
    entry "1.0.$((${#dates[@]} - at))" "${dates[at]}" >>"$changelog"
  done
  # One reading of both fields: dpkg-parsechangelog takes much of this test's time.
  fields=$(dpkg-parsechangelog -l "$changelog")
  date_field=$(sed -n 's/^Date: //p' <<<"$fields")
  expected="$(day_written "$date_field") $(sed -n 's/^Timestamp: //p' <<<"$fields")"
  for zone in "${zones[@]}"; do
    if [[ -z $zone ]]; then
      read_here=$(env -u TZ cmake "-DCHANGELOG=$changelog" -P cmake/ReleaseDate.cmake 2>&1) || true
    else
      read_here=$(TZ=$zone cmake "-DCHANGELOG=$changelog" -P cmake/ReleaseDate.cmake 2>&1) || true
    fi
    [[ $read_here == "$expected" ]] ||
      fail "newest entry '$date_field', TZ '${zone:-unset}': read '$read_here', not '$expected'"
  done
done

# The pages that the build filled in carry the day of packaging/changelog's newest entry.
release_day=$(day_written "$(dpkg-parsechangelog -l packaging/changelog -S Date)")
mapfile -t programs <"$build/programs.txt"
for program in "${programs[@]}"; do
  page=$build/man/$program.1
  title=$(grep -m 1 '^\.TH ' "$page" || true)
  [[ $title == ".TH "*" 1 $release_day "* ]] || fail "$page is not dated $release_day: $title"
done

if ((failures)); then
  echo "release date test: $failures failure(s)"
  exit 1
fi
echo "release date test: passed"
