#!/usr/bin/env bash
# Installs, builds and runs the whole test suite, then what the plain build
# cannot check: the formatting, the stack with JUCE hidden, and the suite
# under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/). Runs
# every stage and fails when any of them fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build="${VIMO_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"

failed=()
stage()
{
    local name="$1"
    shift
    echo "== $name"
    local start=$SECONDS
    if "$@"; then
        echo "== $name: passed in $((SECONDS - start)) s"
    else
        echo "== $name: FAILED after $((SECONDS - start)) s"
        failed+=("$name")
    fi
}

suite()
{
    "$root/scripts/build.sh" -DVIMO_BUILD_TESTS=ON -DVIMO_BUILD_BENCHMARKS=ON && vimo_ctest "$build"
}

stage "test suite" suite
stage "formatting" "$root/scripts/check-format.sh"
stage "stack without JUCE" "$root/scripts/without-juce.sh"
stage "suite under AddressSanitizer and UndefinedBehaviorSanitizer" "$root/scripts/sanitizers.sh" asan

if [ ${#failed[@]} -gt 0 ]; then
    printf '== failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
echo "== all passed"
