#!/usr/bin/env bash
# Builds the ChordPlex stack, the platform layers under it, its tools, tests
# and benchmarks with JUCE hidden from CMake (build-nojuce/, or
# $VIMO_NOJUCE_BUILD_DIR), runs those tests, and builds and briefly runs the
# container fuzzer the same way: nothing of the stack may need JUCE.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build="${VIMO_NOJUCE_BUILD_DIR:-$root/build-nojuce}"

vimo_configure "$build" "${vimo_without_juce[@]}" -DVIMO_BUILD_TESTS=ON -DVIMO_BUILD_BENCHMARKS=ON >/dev/null
# Named as well, so that one left out of the build fails here instead of passing unseen.
vimo_build "$build" --target all chordplex_runtime platform_posix platform_leap cpmanager cpmanager_tool \
    chordplex_runtime_tests cpmanager_tests platform_leap_tests layer_tests chordplex_runtime_bench
vimo_ctest "$build"

VIMO_FUZZ_BUILD_DIR="${VIMO_NOJUCE_FUZZ_BUILD_DIR:-$root/build-nojuce-fuzz}" "$root/scripts/fuzz.sh" "${VIMO_NOJUCE_FUZZ_SECONDS:-10}"
