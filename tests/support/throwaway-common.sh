# Shared by the throw-away service starters (throwaway-redis, throwaway-postgres).
# Not run on its own: the starters source it.

die() { echo "$prog: $*" >&2; exit 1; }

# The services refuse (PostgreSQL) or should not run as root: drop to this user.
svc_user=${CAPSA_SERVICE_USER:-nobody}

# Runs a command as the service user when we are root, as ourselves otherwise.
as_service() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$svc_user" --regid="$(id -gn "$svc_user")" --clear-groups -- env HOME="$dir" "$@"
  else
    "$@"
  fi
}

# Starts a service in the background as as_service does; the pid left in $! is the
# service's own (exec all the way down), so it can be signalled directly.
spawn_service() {
  local log=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    (exec setpriv --reuid="$svc_user" --regid="$(id -gn "$svc_user")" --clear-groups -- env HOME="$dir" "$@" \
      </dev/null >>"$log" 2>&1) &
  else
    (exec "$@" </dev/null >>"$log" 2>&1) &
  fi
}

# Makes DIR (if needed) and hands it to the service user; fails clearly when that user
# cannot reach it (a parent folder closed to others, e.g. made by mktemp -d).
prepare_dir() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ "$(id -u)" -eq 0 ]; then
    chown "$svc_user" "$dir"
    as_service test -w "$dir" ||
      die "$dir is not writable for user $svc_user: make its parent folders searchable (chmod o+x)"
  fi
}

# A random port in the upper range; the caller retries when the service cannot bind it.
random_port() {
  echo $(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
}

# True when PID is alive and its command line contains WORD: a recorded pid is only
# signalled while it still belongs to the service we started.
is_ours() {
  local pid=$1 word=$2
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "$word"
}

# True while PID runs. A zombie has ended: the service was started in the background
# and left to init, which may be slow to reap it.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Waits up to SECONDS for PID to end.
wait_gone() {
  local pid=$1 seconds=$2 i
  for ((i = 0; i < seconds * 20; i++)); do
    running "$pid" || return 0
    sleep 0.05
  done
  return 1
}

# stop_service WORD SIGNAL: ends the recorded pid with SIGNAL (SIGKILL after 15 s).
# `kill DIR` (SIGKILL at once) plays a crash.
stop_service() {
  local word=$1 signal=$2 pid i
  [ -f "$dir/pid" ] || return 0   # nothing running: stopping twice is fine
  pid=$(cat "$dir/pid")
  if is_ours "$pid" "$word"; then
    kill "-$signal" "$pid" 2>/dev/null || true
    if ! wait_gone "$pid" 15; then
      kill -KILL "$pid" 2>/dev/null || true
      wait_gone "$pid" 5 || die "pid $pid did not end"
    fi
    # A crash leaves the pid in the service's own lock file (PostgreSQL's postmaster.pid);
    # a start right after must not find it alive, even as a zombie init has not reaped.
    if [ "$signal" = KILL ]; then
      for ((i = 0; i < 300; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
  fi
  rm -f "$dir/pid"
}
