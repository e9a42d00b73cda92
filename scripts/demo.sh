#!/usr/bin/env bash
# Installs what is missing, builds orvanta-shell and runs the main job on a
# sample: compress a folder, extract it again and compare the two trees.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target orvanta-shell

shell="$PWD/build/default/shell/orvanta-shell"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

mkdir -p "$work/sample/docs/empty" "$work/sample/docs/sub"
printf 'hello, orvanta\n' > "$work/sample/docs/readme.txt"
seq 1 200000 > "$work/sample/docs/sub/numbers.txt"
head -c 1048576 /dev/urandom > "$work/sample/random.bin"
: > "$work/sample/empty.txt"

cd "$work"
"$shell" compress sample
"$shell" extract-to-folder sample.orv
# The archive holds the folder itself, so it comes back inside the new folder.
diff -r sample "sample (1)/sample"
ls -l sample.orv
echo "round trip ok: the extracted folder matches the sample"
