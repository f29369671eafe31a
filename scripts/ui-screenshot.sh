#!/usr/bin/env bash
# Takes a screenshot of the whole X screen into the given PNG file. The user
# interface tests call it once their window has painted.
# Usage: ui-screenshot.sh output.png [WIDTHxHEIGHT+X+Y]
set -euo pipefail
out="$1"
crop="${2:-}"
if [ -n "$crop" ]; then
    import -window root -crop "$crop" +repage "$out"
else
    import -window root "$out"
fi
test -s "$out"
echo "screenshot: $out"
