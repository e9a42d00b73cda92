#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 (ASan + UBSan) and runs each one
# for the given number of seconds, starting from a seed corpus made by the
# encoder. Crashing inputs are kept under build/fuzz/artifacts/.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_decode_manifest fuzz_open_archive_bytes)
fi

scripts/install-deps.sh clang-19 libclang-rt-19-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target make_seed_corpus "${targets[@]}"

out=build/fuzz
"$out/fuzz/make_seed_corpus" "$out/corpus"
mkdir -p "$out/artifacts"
status=0
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  "$out/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target-" "$out/corpus/$target" || status=1
done
exit "$status"
