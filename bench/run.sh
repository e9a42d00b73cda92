#!/usr/bin/env bash
# Builds Release with the benchmarks, writes the corpus outside the repository
# and compares orvanta-shell with the standard tools in one interleaved run.
#
#   bench/run.sh [--runs N] [--rows WORD,...] [--verbose]
#
# ORVANTA_BENCH_DIR: where corpus/, work/ and bin/ go (default /tmp/orvanta-bench).
# ORVANTA_BENCH_BUILD: the build folder (default build/perf in the repository).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTA_BENCH_BUILD:-$repo/build/perf}
dir=${ORVANTA_BENCH_DIR:-/tmp/orvanta-bench}

# -O2 as the shipped Windows build uses (see CMakePresets.json).
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DORVANTA_BUILD_BENCH=ON -DORVANTA_BUILD_TESTS=OFF -DORVANTA_FAULT_INJECTION=OFF >/dev/null
cmake --build "$build" -j2 --target orvanta-shell bench_corpus

mkdir -p "$dir"
"$build/bench/bench_corpus" --out "$dir/corpus"
exec python3 "$repo/bench/compare.py" --shell "$build/shell/orvanta-shell" --dir "$dir" "$@"
