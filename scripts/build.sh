#!/usr/bin/env bash
# Configures and builds into build/ (or $VIMO_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build="${VIMO_BUILD_DIR:-$root/build}"
vimo_configure "$build" "$@"
vimo_build "$build"
