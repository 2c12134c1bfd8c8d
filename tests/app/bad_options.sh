#!/usr/bin/env bash
# Every bad option is refused before anything starts: exit 2, one line on standard error and
# nothing on standard output. Good neighbours of each case still start (exit 0).
set -u
[[ -n ${TRACE:-} ]] && set -x
capsa=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

refused() {
  local out err code lines
  out=$("$capsa" --log-level off "$@" 2>"$dir/err")
  code=$?
  err=$(cat "$dir/err")
  lines=$(printf '%s' "$err" | grep -c '')
  if [[ $code -ne 2 || $lines -ne 1 || -n $out ]]; then
    echo "FAIL: capsa $* -> exit $code, stderr $lines line(s): '$err', stdout: '$out'"
    failures=$((failures + 1))
  elif [[ ${#err} -gt 160 ]]; then
    echo "FAIL: capsa $* -> an unreadable line (${#err} characters): $err"
    failures=$((failures + 1))
  fi
}

accepted() {
  "$capsa" --log-level off "$@" >/dev/null 2>"$dir/err"
  local code=$?
  if [[ $code -ne 0 ]]; then
    echo "FAIL: capsa $* -> exit $code: $(cat "$dir/err")"
    failures=$((failures + 1))
  fi
}

refused --headless --autoplay --mode sideways
refused --headless --mode sideways --frames 1
refused --headless --level 999 --frames 1
refused --headless --autoplay --level 999
refused --headless --autoplay --level 0 --mode hard
refused --headless --autoplay --mode challenge --level 999
refused --headless --autoplay --mode challenge --level -3
refused --headless --autoplay --mode online --match quick
refused --headless --autoplay --mode online --server 127.0.0.1:1 --match sideways
refused --headless --autoplay --mode online --server 127.0.0.1:1 --match host --level 99
refused --headless --match quick --frames 1
refused --headless --seconds -1
refused --headless --seconds nan
refused --headless --seconds lots
refused --headless --frames -5
refused --headless --window 0x960 --frames 1
refused --headless --window big --frames 1
refused --headless --screenshot /nonexistent/x.png --frames 1
refused --headless --screenshot "$dir" --frames 1
refused --headless --log-level loud
refused --headless --server nohost
refused --headless --server https://
refused --headless --server https://game.example:0
refused --headless --server ftp://game.example:21
echo "not a certificate" > "$dir/not-a-ca.pem"
refused --headless --frames 1 --ca-file "$dir/no-such-ca.pem"
refused --headless --frames 1 --ca-file "$dir/not-a-ca.pem"
refused --headless --no-such-option
refused --headless --scene NoSuchScene --frames 1
refused --headless --frames 1 stray-argument
# VS CPU: a strength and a room's count, offline, and nothing of it elsewhere.
refused --headless --mode cpu
refused --headless --mode cpu --cpu grandmaster
refused --headless --mode cpu --cpu ""
refused --headless --mode cpu --cpu expert --viruses 4
refused --headless --mode cpu --cpu expert --viruses 51
refused --headless --mode cpu --cpu expert --viruses many
refused --headless --mode cpu --cpu expert --level 10
refused --headless --mode cpu --cpu expert --server 127.0.0.1:1
refused --headless --mode cpu --cpu expert --replay "$dir/none.capsa-replay"
refused --headless --mode easy --cpu expert --autoplay
refused --headless --autoplay --viruses 20

accepted --headless --autoplay --mode challenge --level 12 --seed 3
accepted --headless --autoplay --mode hard --level 130 --seed 3
printf -- '-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n' > "$dir/a-ca.pem"
accepted --headless --frames 2 --server https://127.0.0.1 --ca-file "$dir/a-ca.pem"
accepted --headless --frames 2 --server http://127.0.0.1:1
accepted --headless --mode cpu --cpu Beginner --viruses 5
accepted --headless --frames 2 --window 1125x2436 --data-dir "$dir/data" --screenshot "$dir/ok.png"
[[ -s $dir/ok.png ]] || { echo "FAIL: no screenshot written"; failures=$((failures + 1)); }
out=$("$capsa" --help 2>&1) && [[ $out == *--window* ]] || { echo "FAIL: --help"; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] || exit 1
echo "all refused as they should be"
