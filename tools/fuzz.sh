#!/usr/bin/env bash
# Runs each libFuzzer target for a while, starting from its seed corpus.
set -euo pipefail
build=${1:-build/fuzz}
secs=${2:-60}
src=$(cd "$(dirname "$0")/.." && pwd)
for f in "$build"/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work=$(mktemp -d)
  [ -d "$src/fuzz/corpus/$name" ] && cp -r "$src/fuzz/corpus/$name/." "$work/"
  echo "== $name ($secs s)"
  # The target enters a device root and keeps its starting folder as ".".
  bin=$(cd "$(dirname "$f")" && pwd)/$name
  (cd "$work" && "$bin" -max_total_time="$secs" -print_final_stats=1 .)
  rm -rf "$work"
done
