#!/usr/bin/env bash
# capsa --headless --seconds 3 runs from the loading screen, exits 0, writes a PNG and keeps
# the player's document in the given data folder.
set -euo pipefail
capsa=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$capsa" --headless --seconds 3 --seed 1 --data-dir "$dir" --screenshot "$dir/shot.png" --log-level warning
# A PNG starts with these eight bytes.
head -c 8 "$dir/shot.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$'
test -s "$dir/prefs.sqlite3"
echo "headless run ok"
