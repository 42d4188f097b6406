#!/usr/bin/env bash
# Installs, builds and runs the whole test suite, then prints CTest's summary.
# Provides what the suite needs: one Xvfb for the whole run (stopped by its process id),
# a private D-Bus session with an unlocked keyring for the keychain tests, and
# QTWEBENGINE_DISABLE_SANDBOX=1 when running as root. Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

build_start=$(date +%s)
bash "$FENDRAL_ROOT/scripts/build.sh"
echo "Build took $(( $(date +%s) - build_start )) s"

if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# CTest runs one test per core and each holds an X connection or a few (the screen tests' own
# X servers come on top): the client limit grows with the cores, from twice Xvfb's default.
max_clients=512
while [ "$max_clients" -lt $(( 16 * $(nproc) )) ] && [ "$max_clients" -lt 2048 ]; do max_clients=$(( max_clients * 2 )); done
# Xvfb writes its display number to -displayfd once it accepts connections; on a loaded machine
# that takes seconds. A display another user took between the check and the start makes
# Xvfb exit at once: the next free one is tried.
ready_file="$(mktemp "${TMPDIR:-/tmp}/fendral-xvfb-XXXXXX")"
for n in $(seq 91 140); do
  if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then continue; fi
  : > "$ready_file"
  Xvfb ":$n" -displayfd 3 -maxclients "$max_clients" -screen 0 1920x1080x24 -nolisten tcp \
    3>"$ready_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 600); do
    if [ -s "$ready_file" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -s "$ready_file" ]; then
    export DISPLAY=":$n"
    break
  fi
  cleanup
  xvfb_pid=""
done
rm -f "$ready_file"
if [ -z "$xvfb_pid" ]; then
  echo "Could not start Xvfb on any display from :91 to :140: the tests that need X will fail or skip." >&2
fi
export LIBGL_ALWAYS_SOFTWARE=1

cd "$FENDRAL_BUILD_DIR"
# The keychain tests need a Secret Service: run the suite inside a private D-Bus session
# whose gnome-keyring is unlocked with a throw-away password. The keyring lives in a fresh
# folder of its own: a login keyring left in the user's data folder with another password
# would stay locked and fail every keychain test.
keyring_dir="$(mktemp -d "${TMPDIR:-/tmp}/fendral-keyring-XXXXXX")"
trap 'cleanup; rm -rf "$keyring_dir"' EXIT
dbus-run-session -- bash -c '
  echo -n "fendral-test-keyring" | XDG_DATA_HOME="$1" XDG_RUNTIME_DIR="$1" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  exec ctest --output-on-failure --timeout 300 -j "$0" "${@:2}"
' "$(nproc)" "$keyring_dir" "$@"
