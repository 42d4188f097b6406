#!/usr/bin/env bash
# Installs, builds the programs (not the tests) and starts the application.
#
# Without a configured backend (FENDRAL_BACKEND_URL unset) it also runs the local backend
# for the session: on 127.0.0.1, with its data in the user's data folder
# (FENDRAL_LOCAL_BACKEND_DIR overrides it), a demo clinic and user created on the first run
# with a password generated then, and FENDRAL_BACKEND_URL / FENDRAL_BACKEND_ANON_KEY
# exported for the application, with the log administrators' public key
# (FENDRAL_LOG_RECIPIENT_KEY) to which the local event logs are sealed. The backend stops
# when the application exits.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# Only the programs started here: the tests and benchmarks wait for scripts/test.sh.
bash "$FENDRAL_ROOT/scripts/build.sh" fendral_programs

app="$FENDRAL_BUILD_DIR/bin/QFendralApp"
if [ -n "${FENDRAL_BACKEND_URL:-}" ]; then
  exec "$app" "$@"
fi

backend="$FENDRAL_BUILD_DIR/bin/FendralLocalBackend"
data_dir="${FENDRAL_LOCAL_BACKEND_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/FendralLabs/localbackend}"
login_file="$data_dir/demo-login.txt"
demo_email="demo@fendral.local"
demo_clinic="Demo Klinik"

mkdir -p "$data_dir"
chmod 700 "$data_dir"

first_run=""
if [ ! -f "$login_file" ]; then
  password="$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')"
  (umask 077 && printf 'e-mail: %s\npassword: %s\n' "$demo_email" "$password" > "$login_file.new")
  if ! printf '%s\n' "$password" | "$backend" add-user --data-dir "$data_dir" \
      --email "$demo_email" --clinic "$demo_clinic" >/dev/null; then
    rm -f "$login_file.new"
    echo "Could not create the demo user. If it exists but $login_file is gone, remove $data_dir to start afresh." >&2
    exit 1
  fi
  mv "$login_file.new" "$login_file"
  first_run=1
fi

FENDRAL_BACKEND_ANON_KEY="$("$backend" anon-key --data-dir "$data_dir")"
FENDRAL_LOG_RECIPIENT_KEY="$("$backend" log-public-key --data-dir "$data_dir")"

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/fendral-run-XXXXXX")"
ready_file="$run_dir/backend-url"
"$backend" serve --data-dir "$data_dir" --listen 127.0.0.1 --port "${FENDRAL_LOCAL_BACKEND_PORT:-0}" \
  --ready-file "$ready_file" >"$run_dir/backend.log" 2>&1 &
backend_pid=$!
stop_backend() {
  kill "$backend_pid" 2>/dev/null || true
  wait "$backend_pid" 2>/dev/null || true
  rm -rf "$run_dir"
}
trap stop_backend EXIT

for _ in $(seq 1 100); do
  [ -s "$ready_file" ] && break
  if ! kill -0 "$backend_pid" 2>/dev/null; then
    cat "$run_dir/backend.log" >&2
    echo "The local backend did not start." >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$ready_file" ]; then
  echo "The local backend did not start within 10 s." >&2
  exit 1
fi

FENDRAL_BACKEND_URL="$(cat "$ready_file")"
export FENDRAL_BACKEND_URL FENDRAL_BACKEND_ANON_KEY FENDRAL_LOG_RECIPIENT_KEY

echo "Local backend: $FENDRAL_BACKEND_URL (data in $data_dir)"
echo "Sign in as $demo_email (clinic \"$demo_clinic\"); the password is kept in $login_file"
if [ -n "$first_run" ]; then
  echo "Password (shown only now): $password"
fi

set +e
"$app" "$@"
status=$?
set -e
exit "$status"
