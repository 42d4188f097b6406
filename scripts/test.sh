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

display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
if [ -n "$display" ]; then
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
  export DISPLAY="$display"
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
