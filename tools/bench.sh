#!/usr/bin/env bash
# Runs every benchmark program of a release build; each prints its figures
# beside its peer's and the ratio between them.
set -euo pipefail
build=${1:-build/release}
export KIVO_BUILD_DIR=$(cd "$build" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  # Those of bench/vm.list need a real kernel's storage: they run in the test VM.
  if grep -qx "$(basename "$b")" "$top/bench/vm.list"; then
    "$top/tests/vm/prepare.sh" "$KIVO_BUILD_DIR/vm" >/dev/null
    KIVO_SOURCE_DIR=$top KIVO_VM_QUIET=quiet "$top/tests/vm/run.sh" "$KIVO_BUILD_DIR/vm" \
      "$KIVO_BUILD_DIR/bench/$(basename "$b")"
  else
    "$b" --benchmark_counters_tabular=true
  fi
done
