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
  "$f" -max_total_time="$secs" -print_final_stats=1 "$work"
  rm -rf "$work"
done
