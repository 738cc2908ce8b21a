#!/usr/bin/env bash
# Runs every libFuzzer target for a while from its seed corpus, FUZZ_JOBS at a
# time, and prints a line per target as it ends: executions, coverage and the
# result. A target fails when it finds an input that crashes, hangs, runs out
# of memory or leaks (kept under BUILD/findings/TARGET/ and listed at the end),
# when it dies otherwise, or when its seeds cover no more than the empty input
# does (then its road ends in its set-up). The run fails when any target did.
#
#   tools/fuzz.sh BUILD [SECONDS]     each target's output: BUILD/logs/TARGET.log
set -uo pipefail
build=$(cd "${1:-build/fuzz}" && pwd)
secs=${2:-60}
jobs=${FUZZ_JOBS:-4}
src=$(cd "$(dirname "$0")/.." && pwd)
here=$PWD

# "cov: N ft: M" of the last status line that has them, or of the one marked.
coverage() {  # LOG [MARK]
  grep -a "${2:-}.*cov: [0-9]* ft: [0-9]*" "$1" | tail -1 |
    sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/\1 \2/'
}

run_one() {
  local name=$1
  local bin=$build/fuzz/$name log=$build/logs/$name.log
  rm -rf "$build/work/$name" "$build/findings/$name"
  mkdir -p "$build/work/$name/seeds" "$build/work/$name/none" "$build/findings/$name" "$build/logs"
  [ -d "$src/fuzz/corpus/$name" ] && cp -r "$src/fuzz/corpus/$name/." "$build/work/$name/seeds/"
  # The target enters a device root that shows its working folder: every path
  # is given relative to BUILD.
  cd "$build" || return
  "$bin" -runs=0 "work/$name/none" > "$log.setup" 2>&1
  "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="findings/$name/" "work/$name/seeds" > "$log" 2>&1
  local rc=$?
  local execs setup seeds last result
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  setup=$(coverage "$log.setup" INITED)
  seeds=$(coverage "$log" INITED)
  last=$(coverage "$log")
  local kinds="" kind
  for kind in crash timeout oom leak; do
    compgen -G "$build/findings/$name/$kind-*" > /dev/null && kinds+=" $kind"
  done
  if grep -aq "fuzz target set-up failed" "$log" "$log.setup"; then
    result="FAILED: set-up"
  elif [ -n "$kinds" ]; then
    result="FAILED:$kinds"
  elif [ "$rc" -ne 0 ]; then
    result="FAILED: exit status $rc"
  elif [ -z "$seeds" ] || [ -z "$setup" ] || [ "${seeds#* }" -le "${setup#* }" ]; then
    result="FAILED: the seeds reach no further than the set-up"
  else
    result=ok
  fi
  printf '%-30s %10s execs  cov %5s  ft %6s  seeds ft %6s  set-up ft %6s  %s\n' "$name" "${execs:-?}" \
    "${last% *}" "${last#* }" "${seeds#* }" "${setup#* }" "$result" | tee "$build/results/$name"
}

rm -rf "$build/results"
mkdir -p "$build/results"
targets=()
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] && targets+=("$(basename "$f")")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }
echo "== ${#targets[@]} targets, $secs s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait

failed=$(grep -l "FAILED" "$build"/results/* 2>/dev/null | wc -l)
echo "== $((${#targets[@]} - failed)) of ${#targets[@]} targets ok"
findings=$(find "$build/findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
  -o -name 'leak-*' \) | sort)
if [ -n "$findings" ]; then
  # A target given one of them runs it alone; its folder is visible inside the root.
  echo "== inputs kept:"
  echo "$findings" | sed "s|^$here/||"
fi
[ "$failed" -eq 0 ] && [ ${#targets[@]} -eq "$(ls "$build/results" | wc -l)" ]
