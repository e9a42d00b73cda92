#!/usr/bin/env bash
# Runs the cross-built Windows test programs under Wine, headless (console
# programs need no display). Which programs run, and which of their cases are
# left out under Wine, is listed in scripts/windows/wine-tests.txt.
#
#   ORVANTA_WINEPREFIX   Wine prefix (default /var/cache/orvanta/wine-prefix)
#   ORVANTA_WIN_BUILD    build folder (default build/win64)
set -uo pipefail
cd "$(dirname "$0")/../.."

build=${ORVANTA_WIN_BUILD:-build/win64}
list=scripts/windows/wine-tests.txt
export WINEPREFIX=${ORVANTA_WINEPREFIX:-/var/cache/orvanta/wine-prefix}
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine || true)
[[ -n $wine ]] || { echo "wine is not installed: run scripts/windows/build-deps.sh" >&2; exit 1; }

log() { printf '[wine %(%H:%M:%S)T] %s\n' -1 "$*"; }

mkdir -p "$(dirname "$WINEPREFIX")"
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  log "creating Wine prefix $WINEPREFIX"
  "$wine" wineboot --init >/dev/null 2>&1
fi
# One server for all programs instead of a start and stop per program. Wine's
# own service processes start with the first program and outlive it; started
# here, they hold no pipe of a test program's output open.
wineserver -p >/dev/null 2>&1 || true
"$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

passed=0 failed=0
failed_programs=()
while read -r program filter; do
  [[ -z $program || $program == \#* ]] && continue
  exe=$build/tests/$program.exe
  [[ -f $exe ]] || exe=$(find "$build/tests" -name "$program.exe" -print -quit)
  if [[ ! -f $exe ]]; then
    log "$program: not built"
    failed_programs+=("$program")
    failed=$((failed + 1))
    continue
  fi
  args=(--gtest_brief=1)
  [[ -n ${filter:-} ]] && args+=("--gtest_filter=$filter")
  log "$program ${filter:+(filter $filter)}"
  out=$(mktemp)
  timeout 900 "$wine" "$exe" "${args[@]}" >"$out" 2>&1 </dev/null
  rc=$?
  cat "$out"
  # The brief output has no count of failures: they are the cases that ran
  # and neither passed nor were skipped.
  ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from.*ran.*/\1/p' "$out" | tail -n1)
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$out" | tail -n1)
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$out" | tail -n1)
  rm -f "$out"
  passed=$((passed + ${p:-0}))
  if [[ -n $ran ]]; then
    failed=$((failed + ran - ${p:-0} - ${s:-0}))
  fi
  if ((rc != 0)); then
    failed_programs+=("$program")
    [[ -z $ran ]] && failed=$((failed + 1))  # ended without a summary (crash, time-out)
  fi
done <"$list"

# Archives written on one system and extracted on the other; its checks count as tests.
log "test-interop.sh"
interop=$(ORVANTA_WIN_BUILD=$build scripts/windows/test-interop.sh 2>&1)
rc=$?
echo "$interop"
p=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"$interop" | tail -n1)
f=$(sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"$interop" | tail -n1)
passed=$((passed + ${p:-0}))
failed=$((failed + ${f:-0}))
if ((rc != 0)); then
  failed_programs+=(test-interop)
  [[ -z $f || $f == 0 ]] && failed=$((failed + 1))  # ended without its count
fi

((${#failed_programs[@]})) && log "failing programs: ${failed_programs[*]}"
echo "$passed passed, $failed failed"
((failed == 0))
