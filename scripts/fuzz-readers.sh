#!/usr/bin/env bash
# Builds the fuzzers of the mesh file readers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, apart from the project's build, and runs them.
#   scripts/fuzz-readers.sh                        every reader for 600 s, in parallel
#   scripts/fuzz-readers.sh --seconds 3600         every reader for an hour
#   scripts/fuzz-readers.sh --reader ply --seconds 30
#   scripts/fuzz-readers.sh --build                build only
# Each reader starts from the test fixtures (tests/data/mesh) and its corpus of earlier runs
# (build/fuzz/corpus/<reader>). A crash fails the run; its input is kept in
# build/fuzz/crashes/<reader>/ and belongs under tests/data/mesh with a regression test.
# Exits 77 (CTest's "skipped") when clang or libFuzzer is missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

seconds=600
readers=(ply stl obj vtp)
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --reader) readers=("$2"); shift 2 ;;
    --build) build_only=1; shift ;;
    *) echo "usage: $0 [--build] [--reader ply|stl|obj|vtp] [--seconds N]" >&2; exit 2 ;;
  esac
done

clang="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$clang" ]; then
  echo "fuzz: SKIPPED, no clang++ (scripts/install-deps.sh installs clang-14 and libfuzzer-14-dev)"
  exit 77
fi
fuzz_build="$FENDRAL_BUILD_DIR/fuzz"
mkdir -p "$fuzz_build"
probe="$fuzz_build/libfuzzer-probe"
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
     "$clang" -x c++ -fsanitize=fuzzer,address - -o "$probe" 2>/dev/null; then
  echo "fuzz: SKIPPED, $clang cannot link libFuzzer (install libfuzzer-14-dev)"
  exit 77
fi

# Parallel runs (CTest) share one build: the first builds, the others wait for it.
(
  flock 9
  if [ ! -f "$fuzz_build/build.ninja" ]; then
    cmake -S "$FENDRAL_ROOT/fuzz" -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$fuzz_build" -j 2 | tail -1
) 9>"$fuzz_build/.build-lock"
[ "$build_only" -eq 1 ] && exit 0

run_reader() {
  local reader="$1"
  local corpus="$fuzz_build/corpus/$reader" crashes="$fuzz_build/crashes/$reader" log="$fuzz_build/$reader.log"
  mkdir -p "$corpus" "$crashes"
  find "$FENDRAL_ROOT/tests/data/mesh" -maxdepth 1 -type f ! -name '*.py' -exec cp -n {} "$corpus/" \;
  local status=0
  # Leaks of the system libraries a reader goes through, listed beside its dictionary.
  local lsan_options="${LSAN_OPTIONS:-}"
  if [ -f "$FENDRAL_ROOT/fuzz/$reader.lsan" ]; then
    lsan_options="suppressions=$FENDRAL_ROOT/fuzz/$reader.lsan${lsan_options:+:$lsan_options}"
  fi
  LSAN_OPTIONS="$lsan_options" "$fuzz_build/${reader}_reader_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$FENDRAL_ROOT/fuzz/$reader.dict" -artifact_prefix="$crashes/" -print_final_stats=1 \
    "$corpus" >"$log" 2>&1 || status=$?
  local runs rate
  runs="$(awk '/stat::number_of_executed_units/ {print $2}' "$log")"
  rate="$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")"
  echo "fuzz $reader: ${runs:-?} inputs in ${seconds} s, ${rate:-?} per second, corpus $(ls "$corpus" | wc -l) files"
  if [ "$status" -ne 0 ]; then
    echo "fuzz $reader: FAILED (exit $status), see $log and $crashes/"
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$log" | head -20
  fi
  return "$status"
}

pids=()
for reader in "${readers[@]}"; do
  run_reader "$reader" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
