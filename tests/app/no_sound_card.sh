#!/usr/bin/env bash
# Without a sound card the game starts quietly: one line says it plays silently, and the sound
# library's own failure lines stay off the console, whether the driver is chosen or not.
set -u
capsa=$1
compgen -G "/dev/snd/pcm*" >/dev/null && { echo "this machine has a sound card"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
for driver in "" alsa; do
  if [[ -n $driver ]]; then env=(SDL_AUDIODRIVER=$driver); else env=(-u SDL_AUDIODRIVER); fi
  env -u PULSE_SERVER "${env[@]}" XDG_RUNTIME_DIR="$dir" SDL_VIDEODRIVER=dummy \
    "$capsa" --frames 3 --data-dir "$dir/data" --log-level warning >/dev/null 2>"$dir/err"
  code=$?
  quiet=$(grep -c "No sound" "$dir/err")
  noise=$(grep -c "^ALSA lib" "$dir/err")
  if [[ $code -ne 0 || $quiet -ne 1 || $noise -ne 0 ]]; then
    echo "FAIL: driver '${driver:-default}': exit $code, $quiet silence line(s), $noise ALSA line(s):"
    cat "$dir/err"
    failures=$((failures + 1))
  fi
done
[[ $failures -eq 0 ]]
