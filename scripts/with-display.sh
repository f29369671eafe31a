#!/usr/bin/env bash
# Runs a command with a display: the user's when there is one, else a private Xvfb
# (a JUCE window opened with no display at all would crash).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24 +extension GLX +render -noreset" "$@"
