# Sourced by the build, test, sanitizer and fuzz scripts: what they share.
# Sets `root` (the repository) and `jobs` (VIMO_JOBS, else every core),
# exports the compiler cache's settings and defines the helpers below.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${VIMO_JOBS:-$(nproc)}"

# juce_core uses __DATE__ and __TIME__; without this ccache never hits.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$root"
# Build folders differ between clones; debug info then names the first one.
export CCACHE_NOHASHDIR=true

# vimo_sanitizer_options: for the sanitizer and fuzz scripts alone (a test may
# take the variables as the sign of a sanitizer build). Reports go to stderr
# and make the process exit non-zero, so ctest and the fuzzer see them.
vimo_sanitizer_options()
{
    export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp second_deadlock_stack=1 halt_on_error=0 exitcode=66 ${TSAN_OPTIONS:-}"
    export ASAN_OPTIONS="detect_leaks=1 verify_asan_link_order=0 detect_stack_use_after_return=1 strict_init_order=1 ${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp ${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"
}

# vimo_configure <build folder> [cmake arguments...]
vimo_configure()
{
    local build="$1"
    shift
    cmake -S "$root" -B "$build" -G Ninja "$@"
}

# vimo_build <build folder> [cmake --build arguments...]
vimo_build()
{
    local build="$1"
    shift
    cmake --build "$build" --parallel "$jobs" "$@"
}

# vimo_ctest <build folder> [ctest arguments...]: the suite under a display.
# Under CI the tests that failed run once more, alone: one that passes then
# is listed as flaky (its first failure stays in the log) and does not fail
# the run; one that fails again does.
vimo_ctest()
{
    local build="$1"
    shift
    local failed_list="$build/Testing/Temporary/LastTestsFailed.log"
    rm -f "$failed_list"
    if (cd "$build" && "$root/scripts/with-display.sh" ctest --output-on-failure --parallel "$jobs" --timeout 300 "$@"); then
        return 0
    fi
    [ "${CI:-}" = true ] || return 1
    [ -s "$failed_list" ] || return 1
    local names
    names="$(cut -d: -f2 "$failed_list" | paste -sd' ')"
    echo "== tests that failed, run again one at a time: $names"
    if (cd "$build" && "$root/scripts/with-display.sh" ctest --output-on-failure --timeout 300 --rerun-failed); then
        echo "== FLAKY (failed once, passed alone): $names"
        return 0
    fi
    return 1
}

# Configure arguments that leave the JUCE layers out and hide JUCE (and
# pkg-config, which only they use) from CMake, as on a machine without them.
vimo_without_juce=(-DVIMO_BUILD_APPLICATION=OFF -DCMAKE_DISABLE_FIND_PACKAGE_JUCE=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON --no-warn-unused-cli)
