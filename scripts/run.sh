#!/usr/bin/env bash
# Installs, builds and starts VIMO.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVIMO_BUILD_TESTS=OFF -DVIMO_BUILD_BENCHMARKS=OFF
exec "$root/scripts/with-display.sh" "${VIMO_BUILD_DIR:-$root/build}/bin/VIMO" "$@"
