#!/usr/bin/env bash
# Builds the Windows release (scripts/windows/build.sh, folder build/win64) and
# packs what a user installs into build/win64/orvanta-windows-x64.zip:
#   orvanta-shell.exe, orvanta-explorer.dll, orvanta.ico   (they must share a folder)
#   register.ps1, unregister.ps1                           (per-user registration)
#   README.txt                                             (how to install and remove)
set -euo pipefail
cd "$(dirname "$0")/../.."

scripts/install-deps.sh zip
scripts/windows/build.sh

build=build/win64
zip_file=$build/orvanta-windows-x64.zip
files=(
  "$build/shell/orvanta-shell.exe"
  "$build/explorer/orvanta-explorer.dll"
  explorer/resources/orvanta.ico
  explorer/registration/register.ps1
  explorer/registration/unregister.ps1
)
for f in "${files[@]}"; do
  [[ -f $f ]] || { echo "package: $f is missing" >&2; exit 1; }
done

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "${files[@]}" "$stage/"
# Windows line endings, so Notepad shows the lines apart.
sed 's/$/\r/' >"$stage/README.txt" <<'TEXT'
Orvanta for Windows (64-bit)

Orvanta adds three commands to the Explorer context menu: "Compress to .orv"
and "Compress and encrypt to .orv" for files and folders, "Extract to folder"
for .orv archives.

Install
  1. Unzip all files into one folder that stays where it is, for example
     %LOCALAPPDATA%\Programs\Orvanta. orvanta-shell.exe, orvanta-explorer.dll
     and orvanta.ico must stay together in that folder.
  2. In that folder, open PowerShell and run
       powershell -ExecutionPolicy Bypass -File .\register.ps1
     No administrator rights are needed; the commands are registered for the
     current user only.
  3. If the commands do not show yet, restart Explorer (or sign out and in).

Move the folder: run unregister.ps1, move it, run register.ps1 from the new place.

Remove
  powershell -ExecutionPolicy Bypass -File .\unregister.ps1
  then delete the folder.

orvanta-shell.exe also works on its own:
  orvanta-shell.exe compress PATH...
  orvanta-shell.exe compress-encrypt PATH...
  orvanta-shell.exe extract-to-folder ARCHIVE
  orvanta-shell.exe extract-here ARCHIVE
TEXT

# Written beside its final name and moved there whole.
rm -f "$zip_file.partial"
(cd "$stage" && zip -q -X -D "$OLDPWD/$zip_file.partial" orvanta-shell.exe orvanta-explorer.dll orvanta.ico \
  register.ps1 unregister.ps1 README.txt)
mv -f "$zip_file.partial" "$zip_file"
echo "packed $zip_file:"
unzip -l "$zip_file"
