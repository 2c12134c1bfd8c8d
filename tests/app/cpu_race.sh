#!/usr/bin/env bash
# capsa --mode cpu: the game's bot races the computer rival on one bottle, headless, and prints
# the result with the saved record; with --data-dir the record is the player's, per strength,
# and nothing of online play changes; without it the run leaves no trace.
set -euo pipefail
capsa=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
store="$dir/prefs.sqlite3"
doc() { sqlite3 "$store" "SELECT json_extract(value, '$1') FROM prefs WHERE key = 'veskConfig'"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

line=$("$capsa" --headless --mode cpu --cpu expert --log-level off)
[[ $line =~ ^(won|lost)\ cpu=expert\ viruses=20\ wins=([01])\ losses=([01])\ seconds=[0-9]+\.[0-9]$ ]] ||
    fail "printed '$line'"
[[ $(( BASH_REMATCH[2] + BASH_REMATCH[3] )) -eq 1 ]] || fail "one race, not '$line'"

wins=0 losses=0
for run in 1 2; do
    line=$("$capsa" --headless --data-dir "$dir" --mode cpu --cpu casual --viruses 6 --log-level off)
    [[ $line =~ ^(won|lost)\ cpu=casual\ viruses=6\ wins=([0-9]+)\ losses=([0-9]+)\ seconds= ]] || fail "run $run printed '$line'"
    if [[ ${BASH_REMATCH[1]} == won ]]; then wins=$((wins + 1)); else losses=$((losses + 1)); fi
    [[ ${BASH_REMATCH[2]} == "$wins" && ${BASH_REMATCH[3]} == "$losses" ]] || fail "run $run: the record says '$line'"
done
[[ $(doc '$.vsCpu.Casual.Win') == "$wins" && $(doc '$.vsCpu.Casual.Lose') == "$losses" ]] ||
    fail "stored $(doc '$.vsCpu.Casual')"
[[ $(doc '$.vsCpu.Expert.Win') == 0 && $(doc '$.vsCpu.Expert.Lose') == 0 ]] || fail "another strength was booked"
[[ $(doc '$.playerData.ModeChallenge') == '{"Win":0,"Lose":0,"Star":0,"Coin":0}' ]] ||
    fail "online play changed: $(doc '$.playerData.ModeChallenge')"
echo ok
