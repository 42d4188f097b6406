#!/usr/bin/env bash
# Installs the dependencies (when missing), configures once and builds everything.
# Idempotent: a second run with nothing changed returns in seconds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$FENDRAL_ROOT/scripts/install-deps.sh"

if [ ! -f "$FENDRAL_BUILD_DIR/build.ninja" ]; then
  cmake -S "$FENDRAL_ROOT" -B "$FENDRAL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$FENDRAL_BUILD_DIR" -j "$(fendral_jobs)"
