#!/usr/bin/env bash
# Installs, builds and starts VIMO.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DVIMO_BUILD_TESTS=OFF -DVIMO_BUILD_BENCHMARKS=OFF
bin="${VIMO_BUILD_DIR:-$root/build}/bin"
# Without arguments, the demo document: every gesture as OSC to 127.0.0.1:9000.
if [ $# -eq 0 ]; then set -- "$bin/resources/Demo.vimo"; fi
exec "$root/scripts/with-display.sh" "$bin/VIMO" "$@"
