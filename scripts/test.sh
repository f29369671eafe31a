#!/usr/bin/env bash
# Installs, builds and runs the whole test suite; fails when any test fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIMO_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVIMO_BUILD_TESTS=ON -DVIMO_BUILD_BENCHMARKS=ON
cd "$build"
"$root/scripts/with-display.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 300
