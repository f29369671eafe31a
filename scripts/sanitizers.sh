#!/usr/bin/env bash
# Builds the suite under ThreadSanitizer (build-tsan/) and under Address- and
# UndefinedBehaviorSanitizer (build-asan/), runs it in each, and fails when a
# test fails or a sanitizer reports. Arguments: "tsan", "asan" or both (default).
# VIMO_SANITIZER_REPEAT=N also runs each threaded test binary N times shuffled
# under ThreadSanitizer, to shake out rare races.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VIMO_JOBS:-6}"
repeat="${VIMO_SANITIZER_REPEAT:-0}"
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=true

# Reports go to stderr and make the process exit non-zero, so ctest sees them.
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=1 detect_stack_use_after_return=1 strict_init_order=1 ${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp ${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

run_suite()
{
    local name="$1" option="$2" build="$root/build-$1"
    echo "== $name: configure and build in $build"
    cmake -S "$root" -B "$build" -G Ninja "-D$option=ON" -DVIMO_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build "$build" --parallel "$jobs"
    echo "== $name: tests"
    (cd "$build" && "$root/scripts/with-display.sh" ctest --parallel "$jobs" --output-on-failure --timeout 300)
}

repeat_threaded()
{
    local build="$root/build-tsan" failed=0
    for binary in chordplex/runtime/chordplex_runtime_tests engine/engine_tests platform/leap/platform_leap_tests \
        tools/cpmanager/cpmanager_tests app/app_tests; do
        [ -x "$build/tests/$binary" ] || continue
        echo "== tsan: $binary x$repeat, shuffled"
        if ! (cd "$build" && VIMO_TEST=1 "$root/scripts/with-display.sh" "$build/tests/$binary" \
            --gtest_repeat="$repeat" --gtest_shuffle --gtest_brief=1); then
            failed=1
        fi
    done
    return $failed
}

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tsan asan)
status=0
for target in "${targets[@]}"; do
    case "$target" in
        tsan)
            run_suite tsan VIMO_TSAN || status=1
            if [ "$repeat" -gt 0 ]; then repeat_threaded || status=1; fi
            ;;
        asan) run_suite asan VIMO_ASAN || status=1 ;;
        *)
            echo "unknown sanitizer: $target (tsan or asan)" >&2
            exit 2
            ;;
    esac
done
exit $status
