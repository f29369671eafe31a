#!/usr/bin/env bash
# Configures and builds into build/ (or $VIMO_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIMO_BUILD_DIR:-$root/build}"
# juce_core uses __DATE__ and __TIME__; without this ccache never hits.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_BASEDIR="$root"
# Build folders differ between clones; debug info then names the first one.
export CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
