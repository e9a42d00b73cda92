#!/usr/bin/env bash
# Builds the third-party libraries of the Windows cross build as static
# x86_64-w64-mingw32 libraries, with pkg-config files, into a cache folder
# outside the repository:
#   libzstd, liblzma (xz-utils), libargon2, libsodium  from Debian source packages
#   GoogleTest (with GoogleMock)                          from /usr/src/googletest
# Safe to run again: a library whose stamp is present is not built again.
#
#   ORVANTA_WIN_DEPS   cache folder (default /var/cache/orvanta/win-deps)
#   ORVANTA_JOBS       parallel compile jobs (default 2)
set -euo pipefail
shopt -s inherit_errexit

repo=$(cd "$(dirname "$0")/../.." && pwd)
prefix=${ORVANTA_WIN_DEPS:-/var/cache/orvanta/win-deps}
jobs=${ORVANTA_JOBS:-2}
host=x86_64-w64-mingw32
cc=$host-gcc-posix
ar=$host-gcc-ar-posix
ranlib=$host-gcc-ranlib-posix
# Only the static library, small and without debug information.
cflags="-O2 -DNDEBUG"

"$repo/scripts/install-deps.sh" \
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev \
  wine wine64 dpkg-dev make

mkdir -p "$prefix"/{include,lib/pkgconfig,stamps,src,build}
stamps=$prefix/stamps
src=$prefix/src
work=$prefix/build

log() { printf '[win-deps %(%H:%M:%S)T] %s\n' -1 "$*"; }
done_already() { [[ -f $stamps/$1 ]]; }
mark_done() { echo "$2" >"$stamps/$1"; }

# --- Debian source packages -------------------------------------------------
# The deb-src list names the machine's own Debian mirror (read from its sources
# file) and one suite; it is handed to these apt calls only, with their own
# lists and cache folders, so the machine's apt configuration and state stay as
# they are.
apt_src() {  # suite apt-arguments...
  local suite=$1 aptdir=$prefix/apt/$1
  shift
  mkdir -p "$aptdir"/{lists/partial,cache/archives/partial}
  local sources=$aptdir/src.sources
  if [[ ! -f $sources ]]; then
    local own=/etc/apt/sources.list.d/debian.sources
    [[ -f $own ]] || { echo "no $own to take the Debian mirror from" >&2; return 1; }
    # The mirror (and its key) of the stanza that serves the release itself.
    awk -v RS= -v ORS='\n\n' '/(^|\n)Suites:([^\n]* )?bookworm( |\n|$)/ { print; exit }' "$own" \
      | awk '/^URIs:|^Signed-By:/' >"$sources.tmp"
    grep -q '^URIs:' "$sources.tmp" || { echo "no bookworm mirror named in $own" >&2; return 1; }
    { echo "Types: deb-src"; grep '^URIs:' "$sources.tmp"; echo "Suites: $suite"; echo "Components: main"
      grep '^Signed-By:' "$sources.tmp" || true; } >"$sources"
    rm -f "$sources.tmp"
  fi
  apt-get -q -o Dir::Etc::SourceParts=/dev/null -o Dir::Etc::SourceList="$sources" \
    -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache" \
    -o APT::Sandbox::User=root "$@"
}

# Downloads a source package of one suite into $src and unpacks it with the
# Debian patches applied.
# Fetches a suite's source index unless it is less than a day old.
update_lists() {  # suite
  local stamp=$prefix/apt/$1/updated
  if [[ ! -f $stamp || -n $(find "$stamp" -mmin +1440) ]]; then
    log "apt update (deb-src $1)" >&2
    apt_src "$1" update -qq >&2 && touch "$stamp"
  fi
}

download_source() {  # suite package
  local suite=$1 pkg=$2
  update_lists "$suite"
  log "downloading source $pkg ($suite)" >&2
  (cd "$src" && apt_src "$suite" source --download-only -qq "$pkg" >&2) || return 1
  local dsc
  dsc=$(ls -t "$src"/"${pkg}"_*.dsc | head -n1)
  (cd "$src" && dpkg-source --no-check -x "$dsc" >&2)
}

# Downloads only the upstream tarball of a source package and unpacks it as
# <package>-<upstream version>.
download_upstream_tarball() {  # suite package
  local suite=$1 pkg=$2 tarball version
  update_lists "$suite"
  log "downloading upstream tarball of $pkg ($suite)" >&2
  (cd "$src" && apt_src "$suite" source --download-only --tar-only -qq "$pkg" >&2) || return 1
  tarball=$(ls -t "$src"/"${pkg}"_*.orig.tar.* | grep -v '\.asc$' | head -n1)
  version=$(basename "$tarball" | sed -E "s/^${pkg}_(.*)\.orig\.tar\..*$/\1/")
  mkdir -p "$src/$pkg-$version"
  tar -xf "$tarball" -C "$src/$pkg-$version" --strip-components=1
}

# Sets dir and version for a package's unpacked source, <package>-<version>.
prepare_source() {  # package
  dir=$(fetch_source "$1")
  version=${dir##*/"$1"-}
}

# Prints the unpacked source folder of a package, fetching it first if needed:
# bookworm's source package; when the mirror lacks one of its files (it has no
# orig tarball of argon2 0~20171227), the upstream tarball of the next release.
fetch_source() {
  local pkg=$1 dir
  dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n1)
  if [[ -z $dir ]]; then
    if ! download_source bookworm "$pkg"; then
      log "bookworm's $pkg source is incomplete on the mirror; taking trixie's upstream tarball" >&2
      download_upstream_tarball trixie "$pkg"
    fi
    dir=$(find "$src" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" | sort | tail -n1)
  fi
  [[ -n $dir ]] || { echo "no source of $pkg" >&2; return 1; }
  echo "$dir"
}

# Settings of a CMake project built for the cache prefix.
cross_cmake=(
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchains/mingw-w64-x86_64.cmake" -DORVANTA_WIN_DEPS="$prefix"
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cflags"
  -DCMAKE_INSTALL_PREFIX="$prefix"
)

write_pc() {  # name version libs [cflags]
  cat >"$prefix/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $1
Description: $1 (static, $host)
Version: $2
Libs: -L\${libdir} $3
Cflags: -I\${includedir} ${4:-}
PC
}

# Compiles C files in parallel into one static library: lib name, object
# folder, then compiler flags, "--", and the sources.
compile_static() {
  local lib=$1 out=$2
  shift 2
  local flags=()
  while [[ $1 != -- ]]; do flags+=("$1"); shift; done
  shift
  rm -rf "$out" && mkdir -p "$out"
  local f i=0
  for f in "$@"; do
    # A running number keeps objects of equally named sources apart.
    $cc $cflags "${flags[@]}" -c "$f" -o "$out/$((i++))_$(basename "$f" .c).o" &
    if (( $(jobs -rp | wc -l) >= jobs )); then wait -n; fi
  done
  # wait -n reports each compiler's failure; a plain wait would swallow it.
  while (( $(jobs -rp | wc -l) > 0 )); do wait -n; done
  rm -f "$prefix/lib/lib$lib.a"
  $ar rcs "$prefix/lib/lib$lib.a" "$out"/*.o
}

# --- libzstd ----------------------------------------------------------------
build_zstd() {
  done_already zstd && return
  local dir version
  prepare_source libzstd
  version=$(sed -n 's/.*ZSTD_VERSION_MAJOR *\([0-9]*\).*/\1/p;s/.*ZSTD_VERSION_MINOR *\([0-9]*\).*/\1/p;s/.*ZSTD_VERSION_RELEASE *\([0-9]*\).*/\1/p' \
    "$dir/lib/zstd.h" | head -n3 | paste -sd.)
  log "building libzstd $version"
  # The library sources only; no legacy formats, no dictionary builder, no threads.
  compile_static zstd "$work/zstd" -DZSTD_LEGACY_SUPPORT=0 -DZSTD_DISABLE_ASM -I"$dir/lib" -I"$dir/lib/common" -- \
    "$dir"/lib/common/*.c "$dir"/lib/compress/*.c "$dir"/lib/decompress/*.c
  cp "$dir"/lib/zstd.h "$dir"/lib/zstd_errors.h "$dir"/lib/zdict.h "$prefix/include/"
  write_pc libzstd "$version" -lzstd
  mark_done zstd "$version"
}

# --- liblzma ----------------------------------------------------------------
build_lzma() {
  done_already lzma && return
  local dir version
  prepare_source xz-utils
  log "building liblzma $version"
  # Its own CMake build, for the library target only.
  local out=$work/xz
  rm -rf "$out"
  cmake -S "$dir" -B "$out" -G Ninja -Wno-dev "${cross_cmake[@]}" -DBUILD_SHARED_LIBS=OFF >/dev/null
  cmake --build "$out" -j"$jobs" --target liblzma >/dev/null
  cmake --install "$out" --component liblzma_Development >/dev/null
  write_pc liblzma "$version" -llzma -DLZMA_API_STATIC
  mark_done lzma "$version"
}

# --- libargon2 --------------------------------------------------------------
build_argon2() {
  done_already argon2 && return
  local dir version
  prepare_source argon2
  log "building libargon2 $version"
  # The portable reference code (ref.c): the same choice on every machine.
  compile_static argon2 "$work/argon2" -std=c89 -I"$dir/include" -I"$dir/src" -- \
    "$dir"/src/{argon2.c,core.c,blake2/blake2b.c,thread.c,encoding.c,ref.c}
  cp "$dir/include/argon2.h" "$prefix/include/"
  write_pc libargon2 "$version" -largon2
  mark_done argon2 "$version"
}

# --- libsodium --------------------------------------------------------------
build_sodium() {
  done_already sodium && return
  local dir version
  prepare_source libsodium
  log "building libsodium $version"
  # Compiled directly, as its own Windows project files do, rather than through
  # autotools: the portable code paths, the version header of those projects.
  local gen=$work/sodium-include
  rm -rf "$gen" && mkdir -p "$gen/sodium"
  cp "$dir/builds/msvc/version.h" "$gen/sodium/version.h"
  local sources
  mapfile -t sources < <(find "$dir/src/libsodium" -name '*.c' | sort)
  compile_static sodium "$work/sodium" -DCONFIGURED=1 -DNATIVE_LITTLE_ENDIAN=1 -DSODIUM_STATIC=1 \
    -I"$gen" -I"$gen/sodium" -I"$dir/src/libsodium/include" -I"$dir/src/libsodium/include/sodium" -w -- "${sources[@]}"
  cp -r "$dir/src/libsodium/include/sodium.h" "$dir/src/libsodium/include/sodium" "$prefix/include/"
  cp "$gen/sodium/version.h" "$prefix/include/sodium/"
  rm -f "$prefix"/include/sodium/*.in "$prefix"/include/sodium/Makefile*
  # Its declarations must not be dllimport ones for a static library.
  write_pc libsodium "$version" -lsodium -DSODIUM_STATIC
  mark_done sodium "$version"
}

# --- symbols of libsodium ----------------------------------------------------
# libsodium carries its own copy of Argon2 whose functions (argon2id_hash_raw,
# initialize, fill_memory_blocks, ...) have the same global names as
# libargon2's. Shared libraries keep them apart; in static ones they clash, so
# libsodium's copies get a prefix of their own. Runs every time: once renamed,
# nothing clashes and nothing changes.
separate_argon2_symbols() {
  local sodium=$prefix/lib/libsodium.a argon2=$prefix/lib/libargon2.a map=$work/sodium-renames.txt
  [[ -f $sodium && -f $argon2 ]] || return 0
  local nm=$host-nm objcopy=$host-objcopy
  comm -12 <($nm -g --defined-only "$sodium" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u) \
           <($nm -g --defined-only "$argon2" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u) \
    | awk '{ print $1, "orvanta_sodium_" $1 }' >"$map"
  [[ -s $map ]] || return 0
  log "renaming libsodium's $(wc -l <"$map") Argon2 symbols"
  $objcopy --redefine-syms="$map" "$sodium"
}

# --- GoogleTest -------------------------------------------------------------
build_gtest() {
  done_already gtest && return
  local dir=/usr/src/googletest version
  [[ -f $dir/CMakeLists.txt ]] || { echo "GoogleTest sources missing: install libgtest-dev" >&2; exit 1; }
  version=$(dpkg-query -W -f='${Version}' libgtest-dev)
  log "building GoogleTest $version"
  local out=$work/gtest
  rm -rf "$out"
  cmake -S "$dir" -B "$out" -G Ninja -Wno-dev "${cross_cmake[@]}" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON >/dev/null
  cmake --build "$out" -j"$jobs" >/dev/null
  cmake --install "$out" >/dev/null
  mark_done gtest "$version"
}

start=$SECONDS
build_zstd
build_lzma
build_argon2
build_sodium
separate_argon2_symbols
build_gtest
log "win-deps ready in $prefix ($((SECONDS - start)) s)"
