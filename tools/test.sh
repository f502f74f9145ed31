#!/usr/bin/env bash
# Sets up the machine, checks the format of the C++ sources, builds Huesmith and
# runs every test: in a Release build with warnings as errors (the tests, the
# benchmarks and the tools built too), the unit tests one process each and then
# the whole unit program once in a shuffled order, the end-to-end tests under
# Xvfb and the peer checks, and the script that makes the README's pictures
# (tools/screenshots.sh); then the unit tests and the end-to-end tests again
# with AddressSanitizer and UndefinedBehaviorSanitizer (leaks checked,
# Allegro's own start-up memory excepted), each fuzz target for 20 seconds,
# and at the end the install tree and the Debian package
# (tools/package_test.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/tools/setup.sh"
"$root/tools/check_format.sh"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DHS_WERROR=ON >/dev/null
cmake --build "$root/build" -j "$jobs"
ctest --test-dir "$root/build" -LE e2e -j "$jobs" --output-on-failure
# The unit program once as one process, its tests in an order shuffled by a
# seed that changes from run to run (HS_TEST_SEED=N repeats one): no test may
# depend on what another left behind.
seed="${HS_TEST_SEED:-$(($(date +%s) % 99999 + 1))}"
echo "unit program, shuffled with seed $seed (to repeat it alone:" \
  "build/tests/huesmith_tests --gtest_shuffle --gtest_random_seed=$seed)"
shuffled="$root/build/unit-shuffled.log"
if ! "$root/build/tests/huesmith_tests" --gtest_shuffle --gtest_random_seed="$seed" \
  >"$shuffled" 2>&1; then
  echo "unit program, seed $seed: FAILED; the failures and the end of $shuffled:" >&2
  grep -E '^\[  FAILED  \]' "$shuffled" >&2 || true
  tail -n 40 "$shuffled" >&2
  exit 1
fi
tail -n 1 "$shuffled"
# Each end-to-end test runs its own X server and program; a few at a time keep
# every program responsive enough to see each held key and button.
ctest --test-dir "$root/build" -L e2e -j 4 --output-on-failure
# The README's pictures are still made by their script (into a temporary
# folder: the pictures in docs/ stay as they are).
pictures="$(mktemp -d)"
"$root/tools/screenshots.sh" --build "$root/build" --no-build "$pictures" >/dev/null
rm -rf "$pictures"

cmake -S "$root" -B "$root/build-asan" -DHS_WERROR=ON -DHS_SANITIZE=ON -DHS_E2E=ON \
  -DHS_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$root/build-asan" -L unit -j "$jobs" --output-on-failure
# A sanitizer finding or a leak in a program of this build fails the test
# that ran it (the harness reads the program's error output).
ctest --test-dir "$root/build-asan" -L e2e -j 4 --output-on-failure
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

# The fuzz targets in their own clang build, side by side, 20 seconds each
# from their seeds and what earlier runs added; a crash, a leak, an input
# slower than a second or a sanitizer report fails the run (tools/fuzz.sh).
cmake -S "$root" -B "$root/build-fuzz" -DHS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_COMPILER=clang-14 -DHS_E2E=OFF -DHS_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs" --target fuzz_all
mkdir -p "$root/build-fuzz/logs"
mapfile -t targets <"$root/build-fuzz/fuzz_targets.txt"
# As many targets at a time as there are cores, so that on a small machine
# each still has a core and its one-second limit per input means what it says.
failed=0
for ((first = 0; first < ${#targets[@]}; first += jobs)); do
  pids=()
  for ((i = first; i < first + jobs && i < ${#targets[@]}; i++)); do
    HS_FUZZ_NO_BUILD=1 "$root/tools/fuzz.sh" "${targets[$i]}" 20 \
      >"$root/build-fuzz/logs/${targets[$i]}.log" 2>&1 &
    pids+=($!)
  done
  for ((i = first; i < first + ${#pids[@]}; i++)); do
    log="$root/build-fuzz/logs/${targets[$i]}.log"
    if wait "${pids[$((i - first))]}"; then
      echo "fuzz ${targets[$i]}: $(grep -m1 '^Done' "$log" || echo 'done')"
    else
      echo "fuzz ${targets[$i]}: FAILED; the end of $log:" >&2
      tail -n 40 "$log" >&2
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] || exit 1

"$root/tools/package_test.sh" "$root/build"
