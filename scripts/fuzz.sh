#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-19 (ASan + UBSan) and runs each one
# for the given number of seconds, starting from a seed corpus made by the
# encoder, the frame sealer and the archive writer. Crashing inputs are kept
# under <build>/artifacts/, each target's output under <build>/logs/.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Environment:
#   ORVANTA_FUZZ_BUILD  build folder (default build/fuzz, the fuzz preset's)
#   ORVANTA_FUZZ_JOBS   how many targets run at once (default 1), each niced
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_decode_manifest fuzz_open_archive_bytes fuzz_frame_opener fuzz_extract_archive)
fi
out="${ORVANTA_FUZZ_BUILD:-build/fuzz}"
jobs="${ORVANTA_FUZZ_JOBS:-1}"

scripts/install-deps.sh clang-19 libclang-rt-19-dev
cmake --preset fuzz -B "$out" >/dev/null
cmake --build "$out" -j2 --target make_seed_corpus "${targets[@]}"

# The seeds are added to whatever the corpus already holds from earlier runs.
"$out/fuzz/make_seed_corpus" "$out/corpus"
mkdir -p "$out/artifacts" "$out/logs"

run_target() {
  local target="$1"
  nice -n 10 "$out/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$target-" "$out/corpus/$target" >"$out/logs/$target.log" 2>&1
}

status=0
pids=()
names=()
wait_one() {
  local pid="${pids[0]}" name="${names[0]}"
  pids=("${pids[@]:1}")
  names=("${names[@]:1}")
  if wait "$pid"; then
    echo "== $name: no failure"
  else
    echo "== $name: FAILED (see $out/logs/$name.log and $out/artifacts/)"
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done ' "$out/logs/$name.log" || true
}
for target in "${targets[@]}"; do
  ((${#pids[@]} < jobs)) || wait_one
  echo "== $target for ${seconds}s"
  run_target "$target" &
  pids+=("$!")
  names+=("$target")
done
while ((${#pids[@]})); do wait_one; done
exit "$status"
