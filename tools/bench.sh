#!/usr/bin/env bash
# Runs every benchmark program of a release build; each prints its figures
# beside its peer's and the ratio between them. A program that fails (a check
# of a row found that ours or the peer did other work) fails the run, after
# the others have run, with its rows and reasons printed last.
set -uo pipefail
build=${1:-build/release}
export KIVO_BUILD_DIR=$(cd "$build" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
failed=()
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  errors=$(mktemp)
  # Those of bench/vm.list need a real kernel's storage: they run in the test VM.
  if grep -qx "$name" "$top/bench/vm.list"; then
    { "$top/tests/vm/prepare.sh" "$KIVO_BUILD_DIR/vm" >/dev/null &&
        KIVO_SOURCE_DIR=$top KIVO_VM_QUIET=quiet "$top/tests/vm/run.sh" "$KIVO_BUILD_DIR/vm" \
          "$KIVO_BUILD_DIR/bench/$name"; } 2>&1 | tee "$errors"
  else
    "$b" --benchmark_counters_tabular=true 2>&1 | tee "$errors"
  fi
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    rows=$(tr -d '\r' < "$errors" | sed -n 's/^FAILED //p')
    failed+=("$name (exit $status)${rows:+$'\n'  $(printf '%s' "$rows" | sed '2,$s/^/  /')}")
  fi
  rm -f "$errors"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "== failed"
  printf '%s\n' "${failed[@]}"
  exit 1
fi
