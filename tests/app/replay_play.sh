#!/usr/bin/env bash
# A bot's game with a data folder keeps its replay there; --verify gives the game's own result,
# --shots draws it to PNG frames, and a damaged file is refused with one line, never drawn.
set -u
capsa=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

played=$("$capsa" --headless --autoplay --data-dir "$work/data" --mode hard --level 3 --seed 5 --log-level off) ||
    fail "the bot's game: $played"
replay=$(ls "$work"/data/replays/*.capr 2>/dev/null | head -1)
[[ -n "$replay" ]] || fail "no replay kept in the data folder"
verified=$("$capsa" --replay "$replay" --verify --log-level off) || fail "its replay does not verify"
# Result and score agree; the game's seconds also count its end sequence.
[[ "${verified% seconds=*}" == "${played% seconds=*}" ]] || fail "played '$played', verified '$verified'"

out=$("$capsa" --replay "$replay" --shots "$work/shots" --log-level off) || fail "--shots: $out"
n=$(ls "$work"/shots/frame-*.png | wc -l)
[[ $n -ge 3 ]] || fail "only $n frames"
[[ "$(head -c 4 "$work/shots/frame-00000.png" | od -An -c | tr -d ' ')" == *PNG* ]] || fail "frames are no PNG"

head -c 20 "$replay" > "$work/cut.capr"
err=$("$capsa" --replay "$work/cut.capr" --shots "$work/cut" --log-level off 2>&1 >/dev/null)
code=$?
[[ $code -ne 0 && $code -lt 128 ]] || fail "a cut replay drawn: exit $code"
[[ "$err" == *"no valid replay"* ]] || fail "a cut replay said: $err"
[[ ! -e "$work/cut" ]] || fail "a cut replay made a folder of frames"
echo ok
