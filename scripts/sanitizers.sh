#!/usr/bin/env bash
# Builds the suite under ThreadSanitizer (build-tsan/) and under Address- and
# UndefinedBehaviorSanitizer (build-asan/), runs it in each, and fails when a
# test fails or a sanitizer reports. Arguments: "tsan", "asan" or both (default).
# VIMO_SANITIZER_REPEAT=N also runs each threaded test binary N times shuffled
# under ThreadSanitizer, to shake out rare races.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
vimo_sanitizer_options
repeat="${VIMO_SANITIZER_REPEAT:-0}"
# Mesa's software driver is unloaded before the leak check runs, so what it
# keeps for the life of the process shows as leaks from an unknown module.
# Kept loaded for the whole run, it stays reachable and nameable.
software_gl="/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so"

run_suite()
{
    local name="$1" option="$2" build="$root/build-$1"
    echo "== $name: configure and build in $build"
    vimo_configure "$build" "-D$option=ON" -DVIMO_BUILD_BENCHMARKS=OFF >/dev/null
    vimo_build "$build"
    echo "== $name: tests"
    if [ "$name" = asan ] && [ -e "$software_gl" ]; then
        LD_PRELOAD="$software_gl${LD_PRELOAD:+:$LD_PRELOAD}" vimo_ctest "$build"
    else
        vimo_ctest "$build"
    fi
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
