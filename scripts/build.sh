#!/usr/bin/env bash
# Installs the dependencies (when missing), configures once and builds: everything, or only the
# targets given (scripts/run.sh builds "fendral_programs", the programs it starts).
# Idempotent: a second run with nothing changed returns in seconds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$FENDRAL_ROOT/scripts/install-deps.sh"

if [ ! -f "$FENDRAL_BUILD_DIR/build.ninja" ]; then
  cmake -S "$FENDRAL_ROOT" -B "$FENDRAL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$FENDRAL_BUILD_DIR" -j "$(fendral_jobs)" "${targets[@]}"
