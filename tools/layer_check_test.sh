#!/usr/bin/env bash
# The layer check's folder rules against small trees of three layers, each a
# case that plants one fault (or none) and the answer the check must give.
# Usage: layer_check_test.sh LAYER_CHECK
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# low < mid < high; each layer a folder with its own include folder.
tree() {
    rm -rf "$work/src"
    mkdir -p "$work/src"/{low,mid,high}/include "$work/src"/{low,mid,high}/area
    for l in low mid high; do
        echo "int ${l}_op(void);" > "$work/src/$l/include/$l.h"
        printf '#include "%s.h"\n#include <stdio.h>\n' "$l" > "$work/src/$l/area/op.cpp"
    done
    echo '#include "low.h"' >> "$work/src/mid/area/op.cpp"
    printf 'low - - low low/include\nmid - - mid mid/include\nhigh - - high high/include\n' > "$work/manifest"
}

# case: what to plant (shell run in the tree), the exit wanted, a line the output must hold
run_case() {
    local name=$1 plant=$2 want_rc=$3 want_line=$4 rc=0
    tree
    (cd "$work/src" && eval "$plant")
    "$check" --folders "$work/manifest" "$work/src" > "$work/out" 2>&1 || rc=$?
    if [ "$rc" -ne "$want_rc" ] || ! grep -qF -- "$want_line" "$work/out"; then
        echo "FAIL $name: exit $rc (wanted $want_rc), output:"; sed 's/^/  /' "$work/out"
        echo "  wanted a line with: $want_line"
        fail=1
    else
        echo "ok   $name"
    fi
}

run_case "downward includes pass" ':' 0 "no layer reaches above itself"
run_case "a lower layer's source includes a higher layer's header" \
    'echo "#include \"high.h\"" >> low/area/op.cpp' 1 \
    "layers: low (low/area/op.cpp) includes high.h, which only high, a higher layer, publishes"
run_case "a lower layer's public header includes a higher layer's header" \
    'echo "#include \"mid.h\"" >> low/include/low.h' 1 \
    "layers: low (low/include/low.h) includes mid.h, which only mid, a higher layer, publishes"
run_case "an include reaching by path into a higher layer's folder" \
    'echo "#include \"../../high/area/priv.h\"" >> mid/area/op.cpp; : > high/area/priv.h' 1 \
    "layers: mid (mid/area/op.cpp) includes high/area/priv.h, a file of high, a higher layer"
run_case "a name a lower layer publishes too is the lower layer's" \
    'cp high/include/high.h low/include/high.h; echo "#include \"high.h\"" >> low/area/op.cpp' 0 \
    "no layer reaches above itself"
run_case "a file of the layer's own folder beside the source" \
    'echo "#include \"internal.h\"" >> low/area/op.cpp; : > low/area/internal.h; : > high/include/internal.h' 0 \
    "no layer reaches above itself"
run_case "a layer's folder inside another's" \
    'mkdir -p low/sub; sed -i "s|^high - - high |high - - low/sub |" "$work/manifest"' 1 \
    "layers: folder low/sub of high lies inside folder low of low"
run_case "two layers naming one folder" \
    'sed -i "s|^mid - - mid |mid - - low |" "$work/manifest"' 1 \
    "layers: folder low of mid lies inside folder low of low"
exit $fail
