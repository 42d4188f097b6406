#!/usr/bin/env bash
# Installs the dependencies (when missing), configures once and builds: everything, or only the
# targets given (scripts/run.sh builds "fendral_programs", the programs it starts).
# Idempotent: a second run with nothing changed returns in seconds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

bash "$FENDRAL_ROOT/scripts/install-deps.sh"

# clang 14 is the one compiler (CMakeLists.txt): a build directory configured with another
# (g++ before the switch) is configured afresh; its objects are then all rebuilt.
cache="$FENDRAL_BUILD_DIR/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -Eq '^CMAKE_CXX_COMPILER:[A-Z]+=.*clang\+\+-14$' "$cache"; then
  echo "$FENDRAL_BUILD_DIR was configured with another compiler: configuring it afresh with clang-14"
  rm -rf "$cache" "$FENDRAL_BUILD_DIR/CMakeFiles" "$FENDRAL_BUILD_DIR/build.ninja"
fi
if [ ! -f "$FENDRAL_BUILD_DIR/build.ninja" ]; then
  cmake -S "$FENDRAL_ROOT" -B "$FENDRAL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$FENDRAL_BUILD_DIR" -j "$(fendral_jobs)" "${targets[@]}"
