#!/usr/bin/env bash
# Builds everything and runs every test: the full build (GUI tests offscreen), the plain-C++
# libraries under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a
# bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${BRIVON_FUZZ_SECONDS:-20}
export QT_QPA_PLATFORM=offscreen

echo "== full build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVON_TESTS=ON -DBRIVON_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

# This tree also compiles the fax coders without their SIMD steps, so that the scalar forms are
# tested (under the sanitizers too); the full tree keeps them.
echo "== sanitizer build (ASan + UBSan) of the plain-C++ modules, fax coders without SIMD"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRIVON_GUI=OFF -DBRIVON_TESTS=ON -DBRIVON_BENCHMARKS=OFF \
  -DBRIVON_SANITIZE=ON -DBRIVON_SIMD=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIVON_GUI=OFF \
  -DBRIVON_TESTS=OFF -DBRIVON_BENCHMARKS=OFF -DBRIVON_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
fuzzers=$(find build-fuzz -type f -name 'fuzz_*' -perm -u+x | sort)

# One fuzz target for its time; its log stays in build-fuzz/<name>.log, its status in <name>.status.
run_fuzzer() {
  local f=$1 name
  name=$(basename "$f")
  local corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  # Seed corpora sit beside the code: .../fuzz/seeds/<target name>/
  local extra
  mapfile -t extra < <(find . -path ./build -prune -o -path './build-*' -prune -o \
    -type d -path "*/fuzz/seeds/$name" -print)
  local status=0
  "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${extra[@]}" \
    >"build-fuzz/$name.log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/$name.status"
}

# As many targets at once as there are cores.
running=0
for f in $fuzzers; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_fuzzer "$f" &
  running=$((running + 1))
done
wait || true

fuzz_passed=0
fuzz_failed=0
for f in $fuzzers; do
  name=$(basename "$f")
  if [[ "$(cat "build-fuzz/$name.status" 2>/dev/null)" == 0 ]]; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    echo "fuzz target $name failed:"; tail -40 "build-fuzz/$name.log"
  fi
done
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
((fuzz_failed == 0))
