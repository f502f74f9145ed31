#!/usr/bin/env bash
# Runs one fuzz target of tests/fuzz for a number of seconds:
#   tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
# e.g. tools/fuzz.sh resource 600, or tools/fuzz.sh font 3600 -fork=4.
# Configures and builds the fuzzing build (build-fuzz, clang with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) when needed. The corpus the
# run grows is kept in build-fuzz/fuzz-corpus/TARGET and read again by the
# next run, next to the seeds of tests/fuzz/corpus/TARGET; an input that
# crashes, leaks, runs over 1 second or makes a sanitizer report is written to
# build-fuzz/fuzz-artifacts/TARGET/ and the script fails. Such an input belongs
# in tests/fuzz/regressions/TARGET/ with its fix.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target="$1" seconds="$2"
shift 2
build="${HS_FUZZ_BUILD:-$root/build-fuzz}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DHS_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_C_COMPILER=clang-14 -DHS_E2E=OFF -DHS_BENCH=OFF >/dev/null
fi
if [ -z "${HS_FUZZ_NO_BUILD:-}" ]; then
  cmake --build "$build" -j "${HS_JOBS:-6}" --target "fuzz_$target" >/dev/null
fi

corpus="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts/$target"
mkdir -p "$corpus" "$artifacts"
options=(-max_total_time="$seconds" -timeout=1 -error_exitcode=77 -timeout_exitcode=78
  -artifact_prefix="$artifacts/" -print_final_stats=1)
[ -f "$root/tests/fuzz/$target.dict" ] && options+=(-dict="$root/tests/fuzz/$target.dict")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/tests/fuzz/fuzz_$target" "${options[@]}" "$@" "$corpus" "$root/tests/fuzz/corpus/$target"
