#!/usr/bin/env bash
# The build for the board (32-bit big-endian PowerPC) and its test run under qemu-user.
#   tools/cross.sh sysroot   the board's libraries, built once from Debian's source packages
#   tools/cross.sh build     the sysroot, then the whole tree into build/cross
#   tools/cross.sh test      the build, then the whole CTest suite under qemu-ppc
# The sysroot is cached once per machine, keyed by the versions of the source packages,
# the cross compiler and this recipe: in /var/cache/kivo-cross where that can be written
# (every clone and worktree, and CI's fresh clone, share it), else under build/;
# KIVO_CROSS_CACHE names another folder.
# JOBS (default: the number of cores) bounds every parallel build step; the tests run
# TEST_JOBS at a time (default twice JOBS: under qemu-user too they mostly wait).
# UNITY=0 compiles one object per file instead of in batches.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
JOBS=${JOBS:-$(nproc)}
TEST_JOBS=${TEST_JOBS:-$((2 * JOBS))}
TARGET=powerpc-linux-gnu
BUILD=${KIVO_CROSS_BUILD:-$top/build/cross}
if [ -z "${KIVO_CROSS_CACHE:-}" ] && mkdir -p /var/cache/kivo-cross 2>/dev/null && [ -w /var/cache/kivo-cross ]; then
  CACHE=/var/cache/kivo-cross
else
  CACHE=${KIVO_CROSS_CACHE:-$top/build/cross-sysroot}
fi

# Large files and a 64-bit time_t; every library of the sysroot is built with the same
# flags as the tree, so no interface between them changes width.
ABI_FLAGS="-D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64"

log() { printf 'cross: %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

# Host packages whose source packages make up the sysroot; the source versions follow
# what this machine has installed, so the board and the host use the same releases.
SOURCE_OF=(icu:libicu-dev libxml2:libxml2-dev db5.3:libdb5.3-dev libxcrypt:libcrypt-dev
  nettle:nettle-dev)

source_version() {
  dpkg-query -W -f '${source:Version}' "$1" 2>/dev/null || die "$1 is not installed (run tools/setup.sh)"
}

sysroot_key() {
  {
    for pair in "${SOURCE_OF[@]}"; do
      echo "${pair%%:*} $(source_version "${pair#*:}")"
    done
    echo "googletest $(source_version googletest)"
    "$TARGET-gcc" --version | head -1
    echo "$ABI_FLAGS"
    sed -n '/^# --- sysroot ---$/,/^# --- end sysroot ---$/p' "$0"
    cat "$here/cross/"* "$top/cmake/powerpc-linux-gnu.cmake"
  } | sha256sum | cut -c1-16
}

# --- sysroot ---

# apt-get source with a private apt state: the deb-src lines are the machine's own
# Debian lines, and the machine's own configuration and lists stay as they are.
fetch_sources() {
  local src=$1 apt=$1/.apt
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts"
  python3 - /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    > "$apt/sources.list" <<'EOF'
import re, sys
# One-line deb-src entries for every Debian archive line of the machine's sources.
def emit(uri, suites, comps, signed):
    if not re.search(r'/debian(-security)?/?$', uri):
        return
    opt = f"[signed-by={signed}] " if signed else ""
    for s in suites:
        print(f"deb-src {opt}{uri} {s} {' '.join(comps)}")
for path in sys.argv[1:]:
    try:
        text = open(path).read()
    except OSError:
        continue
    if path.endswith('.sources'):
        for stanza in re.split(r'\n\s*\n', text):
            f = {}
            for line in stanza.splitlines():
                if line.startswith('#') or ':' not in line:
                    continue
                k, v = line.split(':', 1)
                f[k.strip().lower()] = v.split()
            if 'deb' not in f.get('types', []) or f.get('enabled', ['yes'])[0] == 'no':
                continue
            signed = (f.get('signed-by') or [''])[0]
            for uri in f.get('uris', []):
                emit(uri, f.get('suites', []), f.get('components', []), signed)
    else:
        for line in text.splitlines():
            m = re.match(r'\s*deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)', line)
            if m:
                sm = re.search(r'signed-by=(\S+?)\]?(\s|$)', m.group(1) or '')
                emit(m.group(2), [m.group(3)], m.group(4).split(), sm.group(1) if sm else '')
EOF
  [ -s "$apt/sources.list" ] || die "no Debian archive line in /etc/apt/sources*"
  cat > "$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "$apt/sources.list";
Dir::Etc::sourceparts "$apt/parts";
Dir::State::lists "$apt/lists";
Dir::Cache "$apt";
Dir::Cache::archives "$apt/archives";
APT::Get::Only-Source "true";
EOF
  export APT_CONFIG=$apt/apt.conf
  log "fetching the source package lists"
  apt-get update -qq -o APT::Sandbox::User=root
  local pair pkg ver
  for pair in "${SOURCE_OF[@]}"; do
    pkg=${pair%%:*}
    ver=$(source_version "${pair#*:}")
    if [ ! -f "$src/$pkg.dsc" ]; then
      log "fetching $pkg $ver"
      (cd "$src" && apt-get source -qq --download-only -o APT::Sandbox::User=root "$pkg=$ver" >/dev/null) \
        || die "source package $pkg $ver is not in the archive"
      ln -sf "$(cd "$src" && ls "${pkg}_"*.dsc | head -1)" "$src/$pkg.dsc"
    fi
  done
  unset APT_CONFIG
}


# Each library is unpacked with its Debian patches and built static, alone in its own
# folder, into the prefix $2; all of them run at once, each with up to JOBS jobs.
xenv() {
  env CC=$TARGET-gcc CXX=$TARGET-g++ AR=$TARGET-ar RANLIB=$TARGET-ranlib \
    CFLAGS="-O2 $ABI_FLAGS" CXXFLAGS="-O2 $ABI_FLAGS" CPPFLAGS="-I$PREFIX/include" \
    LDFLAGS="-L$PREFIX/lib" "$@"
}
unpack() { dpkg-source --no-check -x "$SRC/$1.dsc" "$WORK/$1" >/dev/null; }
xconfigure() { xenv "$@" --host=$TARGET --build="$(gcc -dumpmachine)" --prefix="$PREFIX" \
  --disable-shared --enable-static >/dev/null; }

# ICU: only the common and i18n libraries are compiled (no tools, so no host build of
# ICU). The data is Debian's prebuilt little-endian package, turned big-endian and cut
# to what the tree opens (converters, collation, normalization, and the locale
# metadata these need) by the host's icupkg of the same release, then linked in whole
# with .incbin: genccode's words would come out swapped on a big-endian assembler.
# The services the tree does not call (formatting, transliteration, regular
# expressions, break iteration, IDNA) are switched off in the installed uconfig.h,
# so that the library and its callers agree. Of the rest only the objects that a
# static link of the tree's ICU calls pulls in are compiled (icu-objects.keep, a
# third of them): a call the list does not cover fails the board's link, naming
# the symbol, whose object is then added (`ar t` of a whole build lists them all).
ICU_UNUSED="FORMATTING TRANSLITERATION REGULAR_EXPRESSIONS BREAK_ITERATION IDNA"
build_icu() {
  unpack icu
  local s=$WORK/icu/source b=$WORK/icu-build u dir lib objs
  for u in $ICU_UNUSED; do
    sed -i "s|^#define __UCONFIG_H__\$|&\n#define UCONFIG_NO_$u 1|" "$s/common/unicode/uconfig.h"
  done
  grep -q "^#define UCONFIG_NO_IDNA 1" "$s/common/unicode/uconfig.h" || die "uconfig.h: no include guard to follow"
  mkdir -p "$b/lib" "$b/fake/config"
  printf 'CROSS_ICU_VERSION=0\nTOOLEXEEXT=\nTOOLBINDIR=/usr/sbin\nTOOLLIBDIR=/usr/lib\n' \
    > "$b/fake/config/icucross.mk"
  : > "$b/fake/config/icucross.inc"
  (cd "$b" && xconfigure "$s/configure" --with-cross-build="$b/fake" --disable-tools \
    --disable-extras --disable-tests --disable-samples --disable-icuio --disable-layoutex \
    --disable-dyload --with-data-packaging=static)
  # DEPS empty: the make files would otherwise first run the preprocessor over
  # every source for its dependencies.
  for dir in common:icuuc i18n:icui18n; do
    lib=${dir#*:} dir=${dir%%:*}
    objs=$(awk -v d="$dir" '$1 == d { print $2 ".ao" }' "$here/cross/icu-objects.keep")
    [ -n "$objs" ] || die "icu-objects.keep names nothing in $dir"
    make -s -C "$b/$dir" -j"$JOBS" DEPS= $objs >/dev/null
    (cd "$b/$dir" && $TARGET-ar rcs "$PREFIX/lib/lib$lib.a" $objs)
    make -s -C "$b/$dir" DEPS= install-headers >/dev/null
  done
  local major=${ICU_VERSION%%.*} in
  in=$(ls "$s"/data/in/icudt*l.dat)
  icupkg -l "$in" | grep -vE "$(tr '\n' '|' < "$here/cross/icu-data.keep" | sed 's/|$//')" > "$b/remove.lst"
  icupkg -tb -r "$b/remove.lst" "$in" "$b/icudt${major}b.dat"
  local sym=icudt${major}_dat
  cat > "$b/icudata.S" <<EOF
.section .note.GNU-stack,"",@progbits
.section .rodata
.globl $sym
.type $sym,@object
.balign 16
$sym:
.incbin "$b/icudt${major}b.dat"
.size $sym,.-$sym
EOF
  $TARGET-gcc -c "$b/icudata.S" -o "$b/icudata.o"
  rm -f "$PREFIX/lib/libicudata.a"
  $TARGET-ar rcs "$PREFIX/lib/libicudata.a" "$b/icudata.o"
  mkdir -p "$PREFIX/lib/pkgconfig"
  for pc in icu-uc icu-i18n; do
    sed "s|@PREFIX@|$PREFIX|; s|@VERSION@|$ICU_VERSION|" "$here/cross/$pc.pc.in" > "$PREFIX/lib/pkgconfig/$pc.pc"
  done
}

# The tree reads documents into trees and walks them: the parser, the tree and
# DTDs, nothing else.
build_xml2() {
  unpack libxml2
  # Debian's patches touch the automake inputs, so the build files are made anew.
  (cd "$WORK/libxml2" && autoreconf -fi >/dev/null 2>&1 && xconfigure ./configure --without-python --without-zlib --without-lzma \
    --without-icu --without-http --without-ftp --without-modules --without-debug \
    --without-legacy --without-catalog --without-docbook --without-html --without-schemas \
    --without-schematron --without-regexps --without-xinclude --without-xptr --without-xpath \
    --without-c14n --without-reader --without-writer --without-pattern)
  make -s -C "$WORK/libxml2" -j"$JOBS" libxml2.la >/dev/null
  make -s -C "$WORK/libxml2" install-libLTLIBRARIES install-pkgconfigDATA >/dev/null
  make -s -C "$WORK/libxml2/include" install >/dev/null
}

# Berkeley DB for its 1.85 interface only, and of that the B-tree alone.
build_db() {
  unpack db5.3
  mkdir -p "$WORK/db5.3/build"
  (cd "$WORK/db5.3/build" && xconfigure ../dist/configure --enable-compat185 \
    --with-mutex=POSIX/pthreads/library --enable-posixmutexes --disable-cxx --disable-java \
    --disable-tcl --disable-sql --disable-replication --disable-heap --disable-verify \
    --disable-statistics --disable-partition --disable-compression --disable-hash \
    --disable-queue --with-cryptography=no)
  make -s -C "$WORK/db5.3/build" -j"$JOBS" libdb.a >/dev/null
  cp "$WORK/db5.3/build/libdb.a" "$PREFIX/lib/"
  cp "$WORK/db5.3/build/db.h" "$WORK/db5.3/build/db_185.h" "$PREFIX/include/"
}

build_xcrypt() {
  unpack libxcrypt
  (cd "$WORK/libxcrypt" && ./autogen.sh >/dev/null 2>&1 && xconfigure ./configure \
    --disable-obsolete-api --disable-werror)
  make -s -C "$WORK/libxcrypt" -j"$JOBS" libcrypt.la >/dev/null
  make -s -C "$WORK/libxcrypt" install-libLTLIBRARIES install-nodist_includeHEADERS >/dev/null
}

# libnettle alone: MD4 and DES, no public-key half.
build_nettle() {
  unpack nettle
  (cd "$WORK/nettle" && xconfigure ./configure --disable-public-key --disable-openssl \
    --disable-documentation --disable-assembler)
  make -s -C "$WORK/nettle" -j"$JOBS" libnettle.a nettle.pc >/dev/null
  make -s -C "$WORK/nettle" install-static install-headers install-pkgconfig >/dev/null
  rm -f "$PREFIX/lib/pkgconfig/hogweed.pc"
}

build_gtest() {
  cmake -S /usr/src/googletest -B "$WORK/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-linux-gnu.cmake" -DKIVO_CROSS_SYSROOT="$PREFIX" \
    -DCMAKE_C_FLAGS="$ABI_FLAGS" -DCMAKE_CXX_FLAGS="$ABI_FLAGS" \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build "$WORK/gtest" -j "$JOBS" >/dev/null
  cmake --install "$WORK/gtest" >/dev/null
}

make_sysroot() {
  local key dir
  key=$(sysroot_key)
  dir=$CACHE/$key
  if [ -f "$dir/.done" ]; then
    echo "$dir"
    return
  fi
  log "building the board's libraries into $dir"
  local start=$SECONDS
  SRC=$CACHE/src
  mkdir -p "$SRC"
  fetch_sources "$SRC"
  PREFIX=$dir WORK=$CACHE/work-$key
  rm -rf "$PREFIX" "$WORK"
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$WORK"
  ICU_VERSION=$(source_version libicu-dev); ICU_VERSION=${ICU_VERSION%%-*}
  local pids=() names=() n i failed=0
  for n in icu xml2 db xcrypt nettle gtest; do
    ( set -e; build_$n ) > "$WORK/$n.log" 2>&1 &
    pids+=($!); names+=("$n")
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      log "${names[$i]} failed; the end of $WORK/${names[$i]}.log:"
      tail -20 "$WORK/${names[$i]}.log" >&2
      failed=1
    fi
  done
  [ $failed -eq 0 ] || die "the sysroot is not complete"
  for pair in "${SOURCE_OF[@]}"; do
    echo "${pair%%:*} $(source_version "${pair#*:}")"
  done > "$PREFIX/VERSIONS"
  # Relocatable, so that a cache restored elsewhere still serves.
  sed -i "s|$PREFIX|\${pcfiledir}/../..|g" "$PREFIX"/lib/pkgconfig/*.pc
  rm -f "$PREFIX"/lib/*.la
  rm -rf "$WORK"
  touch "$PREFIX/.done"
  log "sysroot built in $((SECONDS - start)) s"
  echo "$dir"
}

# --- end sysroot ---

configure() {
  local dir=$1 sysroot=$2 unity=ON
  shift 2
  case ${UNITY:-1} in 0 | OFF | off) unity=OFF ;; esac
  if [ ! -f "$dir/build.ninja" ] || ! grep -qx "KIVO_CROSS_SYSROOT:PATH=$sysroot" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$top/cmake/powerpc-linux-gnu.cmake" -DKIVO_CROSS_SYSROOT="$sysroot" \
      -DKIVO_UNITY=$unity "$@" >/dev/null
  elif ! grep -qx "KIVO_UNITY:BOOL=$unity" "$dir/CMakeCache.txt"; then
    cmake -S "$top" -B "$dir" -DKIVO_UNITY=$unity >/dev/null
  fi
}

# The sim build with the whole suite; it also links device/updater, the updater of the
# device platform, from the same objects of every other layer: that one issues the
# board's own requests, so it is compiled and linked here but never run.
# One builder at a time per cache: the others wait and then find it built.
locked_sysroot() {
  mkdir -p "$CACHE"
  (
    flock 9
    make_sysroot
  ) 9> "$CACHE/.lock"
}

build_tree() {
  local sysroot
  sysroot=$(locked_sysroot)
  configure "$BUILD" "$sysroot"
  cmake --build "$BUILD" -j "$JOBS"
}

# binfmt_misc runs the board's programs that the tests start, also inside a device root
# (the F flag opens the interpreter at registration). Other registrations stay as they are.
register_qemu() {
  local bm=/proc/sys/fs/binfmt_misc
  [ -f "$bm/register" ] || mount -t binfmt_misc binfmt_misc "$bm"
  if [ -f "$bm/qemu-ppc" ]; then
    grep -qx enabled "$bm/qemu-ppc" && grep -q '^flags: .*F' "$bm/qemu-ppc" && return
    echo -1 > "$bm/qemu-ppc"
  fi
  local conf=/usr/lib/binfmt.d/qemu-ppc.conf
  [ -f "$conf" ] || die "$conf is missing (qemu-user-static)"
  local line
  line=$(grep -v '^#' "$conf" | head -1)
  [[ ${line##*:} == *F* ]] || line+=F
  printf '%s' "$line" > "$bm/register"
}

test_tree() {
  build_tree
  register_qemu
  cd "$BUILD"
  local rc=0
  ctest --output-on-failure -j "$TEST_JOBS" --timeout 900 || rc=$?
  # Cases that cannot run under qemu-user skip themselves with the reason; list them.
  awk '/: Skipped$/ { getline why; reason = why; next }
       /^[a-z_]+: skipped: / { print "cross: " $0; next }
       /^\[  SKIPPED \] [^ ]+ \(/ { print "cross: skipped " $4 ": " reason }' \
    Testing/Temporary/LastTest.log | sort -u >&2
  return $rc
}

case "${1:-}" in
  sysroot) locked_sysroot ;;
  build) build_tree ;;
  test) test_tree ;;
  key) sysroot_key ;;
  *) echo "usage: $0 sysroot|build|test" >&2; exit 2 ;;
esac
