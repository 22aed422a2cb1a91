# Sourced by tests/wine/run and the scripts it calls: how a check runs a Wine
# program. Needs VYR_WINE (the loader) and WINEPREFIX; WORK is where the
# output goes while the program runs.

# Runs PROGRAM under Wine with a time limit: its output (stdout and stderr,
# CRs dropped) on stdout, its exit status as the function's (124 when it ran
# out of time). Through a file, not a pipe: a process that Wine starts beside
# it (the server, the services, the desktop) would keep a pipe open for as
# long as it lives, and the caller would wait for that.
#   wine_run SECONDS PROGRAM ARGS...
wine_run() {
  local seconds=$1 out status
  shift
  out=$(mktemp "$WORK/wine-output.XXXXXX")
  timeout "$seconds" "$VYR_WINE" "$@" >"$out" 2>&1 </dev/null
  status=$?
  tr -d '\r' <"$out"
  rm -f "$out"
  return $status
}

# What a failed check shows of the host: its exit status and its own output.
#   host_said STATUS OUTPUT
host_said() {
  printf 'vdhost exit %s, its output:\n%s' "$1" "${2:-(nothing)}"
}
