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
# Which files compile outside the unity batches and without the precompiled headers (those
# that include CGAL, VTK's SMP tools, TBB or X11: cmake/FendralTargets.cmake), and which
# targets run moc (those with a file that declares a Qt object), is decided when cmake
# configures; a file that gained or lost such an include or declaration since then makes it
# configure again, or its batch would break the build or its class miss its moc output.
scan_stamp="$FENDRAL_BUILD_DIR/configure-scan.stamp"
scan_now="$(cd "$FENDRAL_ROOT" && {
  grep -rlE --include='*.cpp' '#include <(CGAL/|vtkSMP|tbb/|oneapi/|X11/)' . --exclude-dir=build --exclude-dir=.git \
    | sed 's/^/heavy /'
  grep -rlE --include='*.cpp' --include='*.h' 'Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include "(moc_[^"]*\.cpp|[^"]*\.moc)"' \
    . --exclude-dir=build --exclude-dir=.git | sed 's/^/moc /'
} | sort | sha256sum | cut -d' ' -f1)"
if [ ! -f "$FENDRAL_BUILD_DIR/build.ninja" ] || [ "$(cat "$scan_stamp" 2>/dev/null)" != "$scan_now" ]; then
  cmake -S "$FENDRAL_ROOT" -B "$FENDRAL_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  echo "$scan_now" > "$scan_stamp"
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$FENDRAL_BUILD_DIR" -j "$(fendral_jobs)" "${targets[@]}"
