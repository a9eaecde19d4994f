#!/usr/bin/env bash
# Sourced by the scripts whose steps take long, not run: `with_progress LABEL COMMAND...` runs
# COMMAND and, while it runs, prints "LABEL: still working (N s)" on standard error every 20
# seconds (PROGRESS_INTERVAL, for the scripts' own test), however long any one part of it
# takes. COMMAND's status is its own, and the beat ends with it at once.
#
#   source scripts/progress.sh
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
  source "$(dirname "$0")/arguments.sh"
  arguments progress.sh "source scripts/progress.sh (in a bash script; it is not run)" "$@"
  refuse "it is sourced by the scripts that show progress, not run"
fi

with_progress() {
  local label=$1 interval=${PROGRESS_INTERVAL:-20} started=$SECONDS status=0 beat errexit=
  shift
  (
    # A sleep that nobody waits for would hold the caller's output open until it ends.
    sleeper=
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM INT
    while :; do
      sleep "$interval" </dev/null >/dev/null 2>&1 &
      sleeper=$!
      wait "$sleeper"
      # The beat ends with the script too, should it be killed: $$ is the script, not this
      # subshell.
      kill -0 "$$" 2>/dev/null || exit 0
      echo "$label: still working ($((SECONDS - started)) s)" >&2
    done
  ) &
  beat=$!
  # In the foreground, where Ctrl-C reaches it (a job in the background of a script ignores
  # SIGINT), and not as part of a `||` list, so that the caller's `set -e` holds inside COMMAND:
  # bash ignores it in a function called where a failure is tested. The subshell keeps a failure
  # inside from ending the caller before the beat is stopped.
  [[ $- != *e* ]] || errexit=1
  set +e
  (
    [[ -z $errexit ]] || set -e
    "$@"
  )
  status=$?
  [[ -z $errexit ]] || set -e
  kill "$beat" 2>/dev/null || true
  wait "$beat" 2>/dev/null || true
  return "$status"
}
