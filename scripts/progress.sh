# Sourced by the scripts whose steps take long, not run: `with_progress LABEL COMMAND...` runs
# COMMAND and, while it runs, prints "LABEL: still working (N s)" on standard error every 20
# seconds (PROGRESS_INTERVAL, for the scripts' own test), however long any one part of it
# takes. COMMAND's status is its own, and the beat ends with it at once.
with_progress() {
  local label=$1 interval=${PROGRESS_INTERVAL:-20} started=$SECONDS status=0 beat
  shift
  (
    # A sleep that nobody waits for would hold the caller's output open until it ends.
    sleeper=
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    while :; do
      sleep "$interval" </dev/null >/dev/null 2>&1 &
      sleeper=$!
      wait "$sleeper"
      # The beat ends with the script too, should it be killed.
      kill -0 "$$" 2>/dev/null || exit 0
      echo "$label: still working ($((SECONDS - started)) s)" >&2
    done
  ) &
  beat=$!
  "$@" || status=$?
  kill "$beat" 2>/dev/null || true
  wait "$beat" 2>/dev/null || true
  return "$status"
}
