#!/usr/bin/env bash
# Cross-builds for 64-bit Windows (preset "windows", folder build/win64):
# orvanta-shell.exe (graphical subsystem), orvanta-explorer.dll when the
# explorer defines it, and the test programs listed in
# scripts/windows/wine-tests.txt (the others are posix-only so far).
#
#   ORVANTA_JOBS   parallel compile jobs (default 2)
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/windows/build-deps.sh
cmake --preset windows >/dev/null
targets=(orvanta-shell)
known=$(cmake --build --preset windows --target help)
grep -q '^orvanta-explorer:' <<<"$known" && targets+=(orvanta-explorer)
while read -r program _; do
  [[ -z $program || $program == \#* ]] && continue
  targets+=("$program")
done <scripts/windows/wine-tests.txt
# -k 0: everything that can be built is, even when one target fails.
cmake --build --preset windows -j "${ORVANTA_JOBS:-2}" --target "${targets[@]}" -- -k 0
echo "built in build/win64:"
find build/win64 -maxdepth 3 \( -name '*.exe' -o -name '*.dll' \) -printf '  %P\n' | sort
