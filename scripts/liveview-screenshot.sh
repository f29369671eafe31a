#!/usr/bin/env bash
# Takes a screenshot of VIMO playing the synthetic hands with the demo document
# and checks that the live view shows a silhouette, lit cells and value bars:
# enough pixels in the document's positive colour as the view's 0.9 layer
# shows it, and in the faint grey of a silhouette.
# Usage: liveview-screenshot.sh [path/to/VIMO] [output.png]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="${1:-${VIMO_BUILD_DIR:-$root/build}/bin/VIMO}"
out="${2:-$PWD/vimo-liveview.png}"

# Under a sanitizer the view's first pictures take seconds to make.
if [ -n "${TSAN_OPTIONS:-}${ASAN_OPTIONS:-}" ]; then export VIMO_SCREENSHOT_SETTLE="${VIMO_SCREENSHOT_SETTLE:-12}"; fi
"$root/scripts/screenshot.sh" "$app" "$out" "$root/resources/Demo.vimo"

count() # pixels within a few percent of colour $1
{
    convert "$out" -alpha off -fuzz 4% -fill '#ff00ff' -opaque "$1" -fill black +opaque '#ff00ff' \
        -format '%[fx:int(mean.r*w*h+0.5)]' info:
}
positive=$(count 'rgb(0,143,230)')  # 0xff009fff at 0.9: cells at full value, bars
silhouette=$(count 'rgb(26,26,26)') # white at 0.1 over black
echo "positive-colour pixels: $positive, silhouette pixels: $silhouette"
if [ "$positive" -lt 2000 ] || [ "$silhouette" -lt 5000 ]; then
    echo "the live view shows no lit cells, bars or hands in $out" >&2
    exit 1
fi
