#!/usr/bin/env bash
# capsa --autoplay with --data-dir plays as the stored player: two won runs of Easy leave level 3
# with both scores and times added and the level achievements counted; --level N saves N + 1
# unless the saved level is higher;
# a win that cannot be stored exits non-zero; any first scene sees the stored player.
set -euo pipefail
capsa=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
store="$dir/prefs.sqlite3"
doc() { sqlite3 "$store" "SELECT json_extract(value, '$1') FROM prefs WHERE key = 'veskConfig'"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

score=0
for seed in 1 2; do
    line=$("$capsa" --headless --data-dir "$dir" --autoplay --mode easy --seed $seed --log-level warning)
    [[ $line =~ ^won\ score=([0-9]+)\ seconds= ]] || fail "run $seed printed '$line'"
    score=$((score + BASH_REMATCH[1]))
done
[[ $(doc '$.playerData.ModeEasy.Level') == 3 ]] || fail "Easy level is $(doc '$.playerData.ModeEasy.Level')"
[[ $(doc '$.playerData.ModeEasy.Score') == "$score" ]] || fail "Easy score $(doc '$.playerData.ModeEasy.Score') != $score"
(( $(doc '$.playerData.ModeEasy.Time') > 0 )) || fail "no time added"
[[ $(doc '$.playerData.ModeNormal.Level') == 1 ]] || fail "Normal was touched"
[[ $(doc '$.achievementData.AchievementList[0].Key') == ac_level_0 ]] || fail "no level achievement"
[[ $(doc '$.achievementData.AchievementList[0].Value') == 2 ]] || fail "achievement progress $(doc '$.achievementData.AchievementList[0].Value')"

"$capsa" --headless --data-dir "$dir" --autoplay --mode normal --level 7 --seed 1 --log-level off | grep -q '^won '
[[ $(doc '$.playerData.ModeNormal.Level') == 8 ]] || fail "--level 7 saved Normal level $(doc '$.playerData.ModeNormal.Level')"
# A win of an earlier level adds its score but never lowers the saved level (a bot run of
# level 1 once brought a saved Hard 131 down to 2).
normalScore=$(doc '$.playerData.ModeNormal.Score')
line=$("$capsa" --headless --data-dir "$dir" --autoplay --mode normal --level 2 --seed 1 --log-level off)
[[ $line =~ ^won\ score=([0-9]+)\ seconds= ]] || fail "--level 2 printed '$line'"
[[ $(doc '$.playerData.ModeNormal.Level') == 8 ]] || fail "--level 2 lowered Normal to $(doc '$.playerData.ModeNormal.Level')"
[[ $(doc '$.playerData.ModeNormal.Score') == $((normalScore + BASH_REMATCH[1])) ]] || fail "--level 2 score not added"

# A store that refuses every write (a file size limit, as on a full disk): the win is played but
# not stored, and the run says so.
before=$(doc '$')
# The limit binds the game alone; its output goes through a pipe, which no limit binds.
set +e
(trap '' XFSZ; ulimit -f 0; exec "$capsa" --headless --data-dir "$dir" --autoplay --mode easy --seed 1 \
    --log-level off; ) 2>&1 | cat >"$dir/out"
code=${PIPESTATUS[0]}
set -e
[[ $code != 0 ]] || fail "an unsaved win exited 0: $(cat "$dir/out")"
grep -q '^won ' "$dir/out" || fail "the level was not played: $(cat "$dir/out")"
grep -q 'could not be saved' "$dir/out" || fail "no word of the unsaved win: $(cat "$dir/out")"
[[ $(doc '$') == "$before" ]] || fail "the stored document changed"

# A game started on another first scene runs the first-run set-up there too.
fresh="$dir/fresh"
"$capsa" --headless --data-dir "$fresh" --scene MenuScene --frames 3 --log-level off
store="$fresh/prefs.sqlite3"
[[ $(doc '$.isFirst') == 1 && $(doc '$.playerData.Skins[0]') == 0 ]] || fail "no first-run document from MenuScene"
# The loading scene loads the document itself: still one first-run set-up.
fresh="$dir/loading"
"$capsa" --headless --data-dir "$fresh" --frames 3 --log-level off
store="$fresh/prefs.sqlite3"
[[ $(doc '$.isFirst') == 1 && $(doc '$.playerData.Skins') == '[0]' ]] || fail "no first-run document from LoadingScene"
echo "autoplay books wins ok"
