#!/usr/bin/env bash
# Archives cross between the systems: a tree (nested folders, an empty folder,
# an empty file, a read-only file, a larger file) is compressed by the Linux
# orvanta-shell and extracted by orvanta-shell.exe under Wine, and the other way
# round, plain and encrypted; the extracted tree must equal the original
# byte for byte (diff -r, cmp) and keep the read-only file read-only, and the
# two plain archives of the same tree must be the same bytes. The
# commands always write zstd; xz cannot be chosen from the command line.
# Passwords come from stand-ins for the dialog: a shell-script orvanta-askpass
# beside the Linux copy, the test fake powershell.exe beside the Windows copy.
#
#   ORVANTA_LINUX_BUILD  Linux build folder (default build/default; its orvanta-shell is brought up to date first)
#   ORVANTA_WIN_BUILD    Windows build folder (default build/win64)
#   ORVANTA_WINEPREFIX   Wine prefix (default /var/cache/orvanta/wine-prefix)
# Prints "<n> passed, <m> failed" last; the exit status is 0 only when none failed.
set -uo pipefail
cd "$(dirname "$0")/../.."

linux_build=${ORVANTA_LINUX_BUILD:-build/default}
win_build=${ORVANTA_WIN_BUILD:-build/win64}
export WINEPREFIX=${ORVANTA_WINEPREFIX:-/var/cache/orvanta/wine-prefix}
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns Unix file names into Windows ones in the locale's character set;
# the tree's non-ASCII names survive only with UTF-8.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY

log() { printf '[interop %(%H:%M:%S)T] %s\n' -1 "$*"; }

linux_shell=$linux_build/shell/orvanta-shell
# Always brought up to date (nothing to do when it is): an old build would
# compare today's Windows program with yesterday's Linux one.
[[ -f $linux_build/CMakeCache.txt ]] || cmake -S . -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j "${ORVANTA_JOBS:-2}" --target orvanta-shell >/dev/null
win_shell=$win_build/shell/orvanta-shell.exe
fake=$win_build/tests/win_e2e/powershell.exe
for f in "$linux_shell" "$win_shell" "$fake"; do
  [[ -f $f ]] || { log "missing $f (build it first)"; echo "0 passed, 1 failed"; exit 1; }
done

tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
# Never printed; blanks around it and non-ASCII letters, all kept.
password=' Pässwort ☃ 42 '

# The Linux copy, with a dialog stand-in that types the password.
mkdir -p "$tmp/lin" "$tmp/win"
cp "$linux_shell" "$tmp/lin/orvanta-shell"
# (Single quotes suffice: the password holds none.)
printf "#!/bin/sh\nprintf %%s '%s'\n" "$password" >"$tmp/lin/orvanta-askpass"
chmod +x "$tmp/lin/orvanta-askpass"
# The Windows copy, with the fake powershell.exe told to answer with the password.
cp "$win_shell" "$tmp/win/orvanta-shell.exe"
cp "$fake" "$tmp/win/powershell.exe"
printf 'exit 0\nstdout %s\n' "$(printf %s "$password" | od -An -tx1 | tr -d ' \n')" >"$tmp/win/powershell-control.txt"

# The tree: every kind of entry the writer records.
src=$tmp/src/tree
mkdir -p "$src/nested/deeper/deepest" "$src/empty folder" "$src/Ünïcödé"
printf 'leaf\n' >"$src/nested/deeper/deepest/leaf.txt"
printf 'top\r\nwith CRLF\r\n' >"$src/nested/top.txt"
: >"$src/empty.txt"
printf 'frozen\n' >"$src/locked.txt"
printf 'non-ASCII name\n' >"$src/Ünïcödé/ファイル.txt"
head -c 300000 /dev/urandom >"$src/noise.bin"
chmod a-w "$src/locked.txt"

win_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Runs one side's program in a folder: linux|windows, folder, command, path.
run_side() {
  local side=$1 dir=$2 command=$3 path=$4
  if [[ $side == linux ]]; then
    (cd "$dir" && PATH=/nonexistent "$tmp/lin/orvanta-shell" "$command" "$path")
  else
    (cd "$dir" && wine "$tmp/win/orvanta-shell.exe" "$command" "$(win_path "$path")")
  fi
}

passed=0 failed=0
check() {  # name, then a command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    log "FAILED: $name"
    failed=$((failed + 1))
  fi
}

# The extracted tree equals the original, byte for byte, and locked.txt stayed read-only.
same_tree() {
  local got=$1
  diff -r "$src" "$got" || return 1
  while IFS= read -r -d '' f; do
    cmp -s "$src/$f" "$got/$f" || { echo "differs: $f"; return 1; }
  done < <(cd "$src" && find . -type f -print0)
  [[ $(stat -c %A "$got/locked.txt") != *w* ]] || { echo "locked.txt lost its read-only flag"; return 1; }
  [[ $(stat -c %A "$got/empty.txt") == -rw* ]] || { echo "empty.txt became read-only"; return 1; }
}

# Output must name the archive, never show the password.
no_password() { ! grep -qF "$password" "$1"; }

for command in compress compress-encrypt; do
  for direction in "linux windows" "windows linux"; do
    read -r writer reader <<<"$direction"
    case=$tmp/$writer-to-$reader-$command
    mkdir -p "$case/in" "$case/out"
    cp -a "$src" "$case/in/"
    log "$command: written on $writer, extracted on $reader"
    run_side "$writer" "$case/in" "$command" "$case/in/tree" >"$case/made.txt" 2>&1
    check "$writer $command exits 0" test $? -eq 0
    check "$writer $command reports the archive" grep -q "tree.orv with 12 entries" "$case/made.txt"
    mv "$case/in/tree.orv" "$case/out/tree.orv" 2>/dev/null
    run_side "$reader" "$case/out" extract-to-folder "$case/out/tree.orv" >"$case/extracted.txt" 2>&1
    check "$reader extract-to-folder exits 0" test $? -eq 0
    check "$reader reports the files" grep -q "^extracted 6 files and 6 directories to" "$case/extracted.txt"
    check "$writer to $reader ($command): same tree" same_tree "$case/out/tree/tree"
    check "no password printed" no_password "$case/made.txt"
    check "no password printed" no_password "$case/extracted.txt"
  done
done

# Unencrypted, the writer is deterministic: the same tree (times kept by cp -a)
# gives the same bytes on both systems, built from the same zstd release.
check "plain archives of the same tree are identical" \
  cmp "$tmp/linux-to-windows-compress/out/tree.orv" "$tmp/windows-to-linux-compress/out/tree.orv"

# The Windows dialog ran once per encrypted run there: asking when extracting, then confirming when writing.
check "the Windows dialog was started once per encrypted run" \
  diff <(printf '%s\n' '$false' '$true') "$tmp/win/powershell-runs.txt"
check "the dialog reported no broken contract" test ! -e "$tmp/win/powershell-report.txt"

log "$passed passed, $failed failed"
echo "$passed passed, $failed failed"
((failed == 0))
