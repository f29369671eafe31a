#!/usr/bin/env bash
# Photographs every auxiliary window under a private Xvfb and checks that each
# picture shows a painted page (the help pages: the web view's text).
# Usage: window-screenshots.sh path/to/vimo_window_shots output-folder
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$1"
out="$2"

if [ -z "${VIMO_SCREENSHOT_INNER:-}" ]; then
    export VIMO_SCREENSHOT_INNER=1
    exec env -u DISPLAY "$root/scripts/with-display.sh" "$0" "$tool" "$out"
fi

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
rm -rf "$out"
XDG_CONFIG_HOME="$config" timeout 120 "$tool" "$out"

status=0
for name in about preferences document-settings osc-paths help help-without-webkit quick-start release-notes; do
    png="$out/$name.png"
    if [ ! -s "$png" ]; then echo "missing: $png" >&2; status=1; continue; fi
    colours=$(convert "$png" -format '%k' info:)
    # A page that painted nothing, or a web view still blank, has one or two colours.
    if [ "$colours" -lt 16 ]; then echo "blank: $png ($colours colours)" >&2; status=1; fi
    echo "$name: $(identify -format '%wx%h' "$png"), $colours colours"
done
exit $status
