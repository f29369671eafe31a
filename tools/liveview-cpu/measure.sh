#!/usr/bin/env bash
# The whole application's CPU while the live view draws: VIMO plays the
# synthetic hands with the demo document (every gesture sent as OSC) under a
# private Xvfb with llvmpipe, and this samples the process's user and system
# time over a stretch of seconds after a short settling time.
# Usage: measure.sh [path/to/VIMO] [seconds] [extra setting as name=value ...]
#   e.g. measure.sh build/bin/VIMO 10 liveViewVisible=0   (the view hidden)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="$(realpath "${1:-$root/build/bin/VIMO}")"
seconds="${2:-10}"
shift $(( $# > 2 ? 2 : $# ))

if [ -z "${VIMO_MEASURE_INNER:-}" ]; then
    export VIMO_MEASURE_INNER=1
    exec env -u DISPLAY "$root/scripts/with-display.sh" "$0" "$app" "$seconds" "$@"
fi

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/VIMO"
{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<PROPERTIES>'
    echo '  <VALUE name="firstLaunch" val="0"/>'
    for setting in "$@"; do echo "  <VALUE name=\"${setting%%=*}\" val=\"${setting#*=}\"/>"; done
    echo '</PROPERTIES>'
} > "$config/VIMO/VIMO.settings"

XDG_CONFIG_HOME="$config" "$app" "$root/resources/Demo.vimo" >/dev/null 2>&1 &
pid=$!
sleep 3 # start-up, first context, pictures

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
end=$(date +%s.%N)

kill -INT "$pid"
wait "$pid" || true
awk -v t="$((after - before))" -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "CPU: %.1f %% of one core over %.1f s\n", 100 * t / hz / (e - s), e - s }'
