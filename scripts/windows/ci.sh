#!/usr/bin/env bash
# The Windows part of CI in one command: the static check of the registration
# scripts, the release zip (scripts/windows/package.sh, which cross-builds
# everything, the test programs included), every test program under Wine
# (scripts/windows/test-wine.sh), and the explorer's text cases once more under
# other interface languages.
#
#   ORVANTA_WINEPREFIX   Wine prefix (default /var/cache/orvanta/wine-prefix)
# Exits 0 only when every step passed.
set -uo pipefail
cd "$(dirname "$0")/../.."

log() { printf '[windows-ci %(%H:%M:%S)T] %s\n' -1 "$*"; }
status=0

scripts/windows/check-registration.sh || status=1
scripts/windows/package.sh || exit 1
scripts/windows/test-wine.sh || status=1

# Wine takes the interface language from LC_ALL. Each locale runs the text cases
# in a process of its own, which asserts that it really got the language
# identifier named here before it compares the texts.
export WINEPREFIX=${ORVANTA_WINEPREFIX:-/var/cache/orvanta/wine-prefix}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
exe=$(find build/win64/tests/explorer -name test_explorer.exe -print -quit)
passed=0 failed=0
for locale in de_DE.UTF-8:0407 de_AT.UTF-8:0c07 de_CH.UTF-8:0807 fr_FR.UTF-8:040c en_US.UTF-8:0409; do
  name=${locale%%:*} id=${locale##*:}
  log "explorer texts under $name"
  if [[ -n $exe ]] && LC_ALL=$name ORVANTA_TEST_UI_LANGUAGE=$id timeout 300 wine "$exe" --gtest_brief=1 \
       --gtest_filter='Commands.TitlesAndTooltipFollowTheInterfaceLanguage' </dev/null; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "explorer languages: $passed passed, $failed failed"
((failed == 0)) || status=1
((status == 0)) && log "all passed" || log "FAILED"
exit "$status"
