#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the backend tests.
#   postgres-test-cluster.sh start STATE_DIR   initdb in a fresh temporary folder, serve it on a
#                                              free loopback port; writes STATE_DIR/address
#                                              ("127.0.0.1:PORT"), STATE_DIR/pid and STATE_DIR/folder
#   postgres-test-cluster.sh stop STATE_DIR    stops that server by its process id, removes its folder
#   postgres-test-cluster.sh halt STATE_DIR    stops that server by its process id, keeps its data
#   postgres-test-cluster.sh resume STATE_DIR  starts a halted server again on the same port
# The cluster trusts every local connection and skips fsync: it holds test data only. As root
# the server runs as the "postgres" system user (PostgreSQL refuses to run as root).
set -euo pipefail

command="${1:?start or stop}"
state="${2:?state folder}"

bin=""
for candidate in /usr/lib/postgresql/*/bin; do
  if [ -x "$candidate/initdb" ]; then bin="$candidate"; fi
done
if [ -z "$bin" ]; then
  echo "PostgreSQL server binaries not found (Debian: postgresql-15)" >&2
  exit 77
fi

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=postgres --regid=postgres --init-groups "$@"
  else
    "$@"
  fi
}

halt_server() {
  if [ -f "$state/pid" ]; then
    pid="$(cat "$state/pid")"
    # SIGINT: fast shutdown, open sessions are ended.
    if kill -INT "$pid" 2>/dev/null; then
      # Gone, or a zombie its parent has not reaped yet.
      for _ in $(seq 1 100); do
        state_of="$(ps -o stat= -p "$pid" 2>/dev/null || true)"
        if [ -z "$state_of" ] || [[ "$state_of" == Z* ]]; then break; fi
        sleep 0.1
      done
    fi
    rm -f "$state/pid"
  fi
}

stop_cluster() {
  halt_server
  if [ -f "$state/folder" ]; then
    rm -rf "$(cat "$state/folder")"
    rm -f "$state/folder"
  fi
  rm -f "$state/address"
}

# Runs the server of the cluster in `folder` on `port` and waits until it takes connections;
# writes STATE_DIR/pid and STATE_DIR/address.
serve() {
  local folder="$1" port="$2"
  server=("$bin/postgres" -D "$folder/data" -p "$port" -k "$folder" -c listen_addresses=127.0.0.1
    -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300)
  # Started as a plain command (setpriv execs it), so that $! is the server's own process id.
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=postgres --regid=postgres --init-groups "${server[@]}" </dev/null >>"$folder/server.log" 2>&1 &
  else
    "${server[@]}" </dev/null >>"$folder/server.log" 2>&1 &
  fi
  local pid=$!
  echo "$pid" > "$state/pid"
  # A loaded machine (two cores running the whole suite) can take many seconds to start it.
  for _ in $(seq 1 600); do
    if "$bin/pg_isready" -q -h 127.0.0.1 -p "$port"; then
      echo "127.0.0.1:$port" > "$state/address"
      echo "PostgreSQL test cluster on 127.0.0.1:$port (pid $pid)"
      return 0
    fi
    # Gone: it could not take the port (another test's server took it after it was picked).
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  cat "$folder/server.log" >&2
  return 1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

case "$command" in
  start)
    mkdir -p "$state"
    stop_cluster
    folder="$(mktemp -d "${TMPDIR:-/tmp}/fendral-postgres-XXXXXX")"
    echo "$folder" > "$state/folder"
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$folder"; fi
    as_server_user "$bin/initdb" -D "$folder/data" -U postgres --auth=trust --encoding=UTF8 --locale=C.UTF-8 \
      >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    # The port is free when picked, not always when the server binds it: a few tries.
    for _ in 1 2 3 4 5; do
      if serve "$folder" "$(free_port)"; then exit 0; fi
      halt_server
    done
    stop_cluster
    exit 1
    ;;
  halt)
    halt_server
    ;;
  resume)
    folder="$(cat "$state/folder")"
    port="$(cut -d: -f2 "$state/address")"
    serve "$folder" "$port" || exit 1
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "unknown command $command (start, stop, halt or resume)" >&2
    exit 2
    ;;
esac
