# shellcheck shell=bash
# Sourced by the bench scripts: paired runs of two whole processes, timed by
# /usr/bin/time. A and B run in turn (one warm-up pair, then RUNS pairs, A B
# A B ...) and each ratio A/B is taken pair by pair, its median quoted, so the
# drift of a shared machine cancels. Processor seconds (user + sys) and peak
# resident memory are the operating system's figures for each finished
# process; wall seconds are bash's clock read around the run (time's own %e
# has only hundredths). Commands are strings split as words (no shell, no
# globs).
# The caller sets `runs` and calls these from a scratch directory: the files
# paired-*.txt are written there.

[ -x /usr/bin/time ] || {
  echo "${0##*/}: needs /usr/bin/time (Debian package time: scripts/install-deps bench)" >&2
  exit 1
}

# One run of a command; prints "wall_seconds cpu_seconds peak_KB". A command
# that fails stops the script, with what it wrote on stderr.
paired_timed() {
  local - start end
  set -f
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086
  /usr/bin/time -f '%U %S %M' -o paired-time.txt $1 >/dev/null 2>paired-err.txt </dev/null || {
    echo "${0##*/}: failed: $1" >&2
    tail -n 5 paired-err.txt >&2
    exit 1
  }
  end=$EPOCHREALTIME
  awk -v us=$((${end/[.,]/} - ${start/[.,]/})) '{ printf "%.4f %.2f %s\n", us / 1e6, $1 + $2, $3 }' paired-time.txt
}

paired_median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Command A, command B: the warm-up pair, then `runs` pairs, one line each in
# paired-runs.txt: "A_wall A_cpu A_peak B_wall B_cpu B_peak".
paired_runs() {
  local a=$1 b=$2 i ta tb
  : >paired-runs.txt
  paired_timed "$a" >/dev/null
  paired_timed "$b" >/dev/null
  for ((i = 0; i < ${runs:?}; ++i)); do
    ta=$(paired_timed "$a")
    tb=$(paired_timed "$b")
    echo "$ta $tb" >>paired-runs.txt
  done
}

# After paired_runs: the median of column N, or of the ratios of columns N / M
# (a pair whose B figure is 0 counts as 0).
paired_column() { cut -d' ' -f"$1" paired-runs.txt | paired_median; }
paired_ratio() { awk -v n="$1" -v m="$2" '{ printf "%.4f\n", ($m > 0 ? $n / $m : 0) }' paired-runs.txt | paired_median; }
paired_ratios() { awk -v n="$1" -v m="$2" '{ printf "%.2f ", ($m > 0 ? $n / $m : 0) }' paired-runs.txt; }
paired_peak_mb() { awk -v n="$1" 'p < $n { p = $n } END { printf "%.0f", p / 1024 }' paired-runs.txt; }

# What, command A, command B: paired runs, then the median wall and processor
# seconds of each, the median ratios A/B (and each pair's) and the largest
# peak of each.
paired() {
  paired_runs "$2" "$3"
  echo "== $1"
  printf 'A wall median %ss, B wall median %ss\n' "$(paired_column 1)" "$(paired_column 4)"
  printf 'A cpu median %ss, B cpu median %ss\n' "$(paired_column 2)" "$(paired_column 5)"
  printf 'A/B wall median %s (pairs: %s)\n' "$(paired_ratio 1 4)" "$(paired_ratios 1 4)"
  printf 'A/B cpu median %s (pairs: %s)\n' "$(paired_ratio 2 5)" "$(paired_ratios 2 5)"
  printf 'peak A %s MB, B %s MB\n' "$(paired_peak_mb 3)" "$(paired_peak_mb 6)"
}
