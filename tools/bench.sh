#!/usr/bin/env bash
# Runs every benchmark program of a release build; each prints its figures
# beside its peer's and the ratio between them.
set -euo pipefail
build=${1:-build/release}
export KIVO_BUILD_DIR=$(cd "$build" && pwd)
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
