# Shared settings of the build, run and test scripts (sourced, not run).
FENDRAL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
FENDRAL_BUILD_DIR="${FENDRAL_BUILD_DIR:-$FENDRAL_ROOT/build}"

# ccache hashes paths relative to the checkout, so a fresh clone elsewhere reuses the
# objects an earlier build of the same sources left in the cache.
export CCACHE_BASEDIR="$FENDRAL_ROOT"
export CCACHE_NOHASHDIR=1
# The depend mode hashes the includes the compiler lists (those of a precompiled header too)
# and saves the preprocessor run on every miss. A precompiled header is hashed through the
# identity cmake/FendralTargets.cmake writes beside it (its flags), not its bytes, which name
# the checkout's paths: a clone elsewhere then reuses the objects that include one.
export CCACHE_DEPEND=1
export CCACHE_PCH_EXTSUM=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-include_file_mtime,include_file_ctime,pch_defines,time_macros}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

fendral_jobs() {
  # FENDRAL_JOBS caps the parallel jobs when several builds share one machine.
  if [ -n "${FENDRAL_JOBS:-}" ]; then echo "$FENDRAL_JOBS"; return; fi
  local cores mem_gb jobs
  cores=$(nproc)
  mem_gb=$(awk '/MemAvailable/ {print int($2/1048576)}' /proc/meminfo)
  # The CGAL translation units take up to 3 GB each.
  jobs=$(( mem_gb / 3 ))
  [ "$jobs" -lt 1 ] && jobs=1
  [ "$jobs" -gt "$cores" ] && jobs=$cores
  echo "$jobs"
}
