#!/usr/bin/env bash
# The layer check: no layer of the library reaches above itself.
# Usage: layer_check.sh BUILD/layers.txt BUILD SOURCE
#        layer_check.sh --folders LAYERS.TXT SOURCE   (checks 3 and 4 alone)
#   layers.txt (written by cmake/kivo.cmake), one layer a line, lowest first:
#   NAME ARCHIVE PROBE SOURCE-FOLDERS INCLUDE-FOLDERS (folders comma-separated)
# 1. Every symbol an archive leaves undefined is defined by the archive itself,
#    a lower archive, or a system library the layer links (the shared
#    libraries its probe program loads).
# 2. Every header an object of a layer was compiled with (the build's own
#    dependency record) is the layer's own, a lower layer's, or from outside
#    the source tree: this catches "../" includes that no include folder stops.
# 3. No layer's folder lies inside another layer's, so a file's folder names
#    its layer.
# 4. No file of a layer's folders includes a header that only a higher layer's
#    include folder holds, or a file of a higher layer's folder by its path:
#    this reads every source, built for this platform or not.
set -euo pipefail
folders_only=0
if [ "${1:-}" = --folders ]; then
    folders_only=1 manifest=$2 build="" src=$(cd "$3" && pwd)
else
    manifest=$1 build=$2 src=$(cd "$3" && pwd)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# A path without its ".", ".." and empty parts, from the root.
norm_awk='
    function norm(p,    n, i, k, part, out) {
        n = split(p, part, "/"); k = 0
        for (i = 1; i <= n; i++) {
            if (part[i] == "" || part[i] == ".") continue
            if (part[i] == "..") { if (k > 0) k--; continue }
            out[++k] = part[i]
        }
        p = ""
        for (i = 1; i <= k; i++) p = p "/" out[i]
        return p
    }'

# Checks 3 and 4.
check_folders() {
    local idx=0 name archive probe dirs incs d
    while read -r name archive probe dirs incs; do
        for d in ${dirs//,/ }; do echo "$idx $name src $d"; done
        for d in ${incs//,/ }; do echo "$idx $name inc $d"; done
        idx=$((idx + 1))
    done < "$manifest" > "$work/folders"
    awk '{ n++; l[n] = $1; nm[n] = $2; d[n] = $4 }
        END {
            for (i = 1; i <= n; i++) for (j = 1; j <= n; j++) {
                if (l[i] == l[j] || i == j) continue
                # The deeper folder (or, for one folder twice, the later layer) lies inside.
                if (index(d[i] "/", d[j] "/") == 1 && (d[i] != d[j] || l[i] > l[j]))
                    printf "layers: folder %s of %s lies inside folder %s of %s\n", d[i], nm[i], d[j], nm[j]
            }
        }' "$work/folders" > "$work/bad.folders"
    if [ -s "$work/bad.folders" ]; then
        cat "$work/bad.folders"
        fail=1
        return
    fi
    # Every file of a layer's folders (its owner), every header of an include
    # folder by the name it is included by, and every quoted include of a source.
    local lvl kind f
    : > "$work/files"; : > "$work/published"; : > "$work/includes"
    while read -r lvl name kind d; do
        [ -d "$src/$d" ] || continue
        (cd "$src" && find "$d" -type f) | awk -v l="$lvl" '{print l, $0}' >> "$work/files"
        [ "$kind" = inc ] && (cd "$src/$d" && find . -type f -name '*.h') \
            | awk -v l="$lvl" -v n="$name" '{sub(/^\.\//, ""); print l, n, $0}' >> "$work/published"
        (cd "$src" && find "$d" -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 \
            | xargs -0r grep -HE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' || true) \
            | awk -v l="$lvl" -v n="$name" '{
                file = $0; sub(/:.*/, "", file)
                inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
                print l, n, file, inc
            }' >> "$work/includes"
    done < "$work/folders"
    awk "$norm_awk"'
        FILENAME == ARGV[1] { owner[$2] = $1; next }
        FILENAME == ARGV[2] { if (!($3 in low) || $1 < low[$3]) { low[$3] = $1; by[$3] = $2 } next }
        FILENAME == ARGV[3] { lname[$1] = $2; next }
        {
            lvl = $1; name = $2; file = $3; inc = $4
            dir = file; sub(/\/[^\/]*$/, "", dir)
            # Beside the file first, as the compiler looks; then the include folders.
            p = substr(norm(dir "/" inc), 2)
            if (p in owner) {
                if (owner[p] > lvl)
                    printf "layers: %s (%s) includes %s, a file of %s, a higher layer\n", name, file, p, lname[owner[p]]
                next
            }
            if ((inc in low) && low[inc] > lvl)
                printf "layers: %s (%s) includes %s, which only %s, a higher layer, publishes\n", name, file, inc, by[inc]
        }' "$work/files" "$work/published" "$work/folders" "$work/includes" | sort -u > "$work/bad.sources"
    if [ -s "$work/bad.sources" ]; then
        cat "$work/bad.sources"
        fail=1
    fi
}

if [ $folders_only -eq 1 ]; then
    check_folders
    [ $fail -eq 0 ] && echo "layers: $(awk '{printf "%s%s", (NR > 1 ? " " : ""), $1}' "$manifest"): no layer reaches above itself"
    exit $fail
fi

# Defined by the static linker or the start files rather than any library.
printf '%s\n' __dso_handle _GLOBAL_OFFSET_TABLE_ __ehdr_start _DYNAMIC __executable_start \
    _edata _end __bss_start > "$work/linker"

# The system libraries of a layer are read from its probe's shared libraries; the
# board's build links statically and has none (its layers are the host build's).
first_probe=$(awk 'NR == 1 {print $3}' "$manifest")
if [ -f "$first_probe" ] && ! readelf -d "$first_probe" 2>/dev/null | grep -q NEEDED; then
    echo "layers: skipped: $first_probe is linked statically, so the check has no system libraries to read; the host build checks the same layers"
    exit 77
fi

names=() dirs_of=() incs_of=()
: > "$work/below"
while read -r name archive probe dirs incs; do
    names+=("$name")
    nm -A --defined-only "$archive" 2>/dev/null | awk '$(NF-1) ~ /^[A-TV-Zuiw]$/ && $(NF-1) != "U" {print $NF}' \
        | sort -u > "$work/def.$name"
    # System libraries of the layer: what its probe program loads.
    : > "$work/sys.$name"
    while read -r lib; do
        nm -D --defined-only "$lib" 2>/dev/null | awk '$(NF-1) != "U" {sub(/@.*/, "", $NF); print $NF}' >> "$work/sys.$name"
    done < <(ldd "$probe" | awk '$2 == "=>" && $3 ~ /^\// {print $3} $1 ~ /^\// {print $1}')
    sort -u "$work/sys.$name" "$work/linker" -o "$work/sys.$name"
    # Undefined references (weak ones need no definition), with their object.
    nm -A -u "$archive" 2>/dev/null | awk '$(NF-1) == "U" {split($1, p, ":"); print $NF, p[2]}' \
        | sort -u > "$work/und.$name"
    sort -u "$work/def.$name" "$work/below" "$work/sys.$name" > "$work/ok.$name"
    awk 'NR == FNR {ok[$1] = 1; next} !($1 in ok)' "$work/ok.$name" "$work/und.$name" > "$work/bad.$name"
    cat "$work/def.$name" >> "$work/below"
    sort -u "$work/below" -o "$work/below"
done < "$manifest"

# Report each missing symbol with the higher layer that defines it, if any.
for name in "${names[@]}"; do
    [ -s "$work/bad.$name" ] || continue
    while read -r sym obj; do
        owner=""
        for other in "${names[@]}"; do
            grep -qxF -- "$sym" "$work/def.$other" && { owner=$other; break; }
        done
        pretty=$(c++filt -- "$sym")
        if [ -n "$owner" ]; then
            echo "layers: $name ($obj) calls $pretty of $owner, a higher layer"
        else
            echo "layers: $name ($obj) calls $pretty, which no lower layer or system library of it defines"
        fi
        fail=1
    done < "$work/bad.$name"
done

check_folders

# Which layer owns a file: the one naming a folder above it.
idx=0
while read -r name archive probe dirs incs; do
    for d in ${dirs//,/ } ${incs//,/ }; do echo "$idx $name $src/$d/"; done
    idx=$((idx + 1))
done < "$manifest" > "$work/owners"

if command -v ninja > /dev/null && [ -f "$build/build.ninja" ]; then
    ninja -C "$build" -t deps 2> /dev/null > "$work/deps"
    awk -v src="$src/" -v build="$build/" "$norm_awk"'
        function owner(p,    i) {
            for (i = 1; i <= nowners; i++)
                if (index(p, opre[i]) == 1) return oidx[i]
            return -1
        }
        NR == FNR { nowners++; oidx[nowners] = $1; opre[nowners] = $3; level[$2] = $1; next }
        /^[^ ].*: #deps/ {
            obj = $1; sub(/:$/, "", obj)
            layer = ""
            if (match(obj, /^CMakeFiles\/[^\/]+\.dir\//)) {
                layer = substr(obj, 12, RLENGTH - 16)
                if (!(layer in level)) layer = ""
            }
            next
        }
        layer != "" && /^    / {
            path = $1
            if (path !~ /^\//) path = build path
            path = norm(path)
            if (index(path "/", src) != 1 || index(path "/", build) == 1) next
            # What the build puts before every file (cmake/) belongs to no layer.
            if (index(path, src "cmake/") == 1) next
            o = owner(path)
            if (o < 0 || o > level[layer]) {
                f = obj; sub(/.*\//, "", f)
                printf "layers: %s (%s) includes %s, which is not its own or a lower layer'"'"'s\n", layer, f, substr(path, length(src) + 1)
            }
        }' "$work/owners" "$work/deps" | sort -u > "$work/bad.includes"
    if [ -s "$work/bad.includes" ]; then
        cat "$work/bad.includes"
        fail=1
    fi
fi

if [ $fail -eq 0 ]; then
    echo "layers: ${names[*]}: no layer reaches above itself"
fi
exit $fail
