#!/usr/bin/env bash
# Starts VIMO (under a private Xvfb when there is no display), waits for its main
# window, takes one screenshot of the screen and quits VIMO again.
# Usage: screenshot.sh [path/to/VIMO] [output.png] [document.vimo to open]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="${1:-${VIMO_BUILD_DIR:-$root/build}/bin/VIMO}"
out="${2:-$PWD/vimo-screenshot.png}"
document="${3:-}"

# Always a private Xvfb, so that no other window shares the picture.
if [ -z "${VIMO_SCREENSHOT_INNER:-}" ]; then
    export VIMO_SCREENSHOT_INNER=1
    exec env -u DISPLAY "$root/scripts/with-display.sh" "$0" "$app" "$out" "$document"
fi

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
# A settings folder of its own: no quick start, nothing of the user's.
mkdir -p "$config/VIMO"
cat > "$config/VIMO/VIMO.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="firstLaunch" val="0"/>
</PROPERTIES>
XML

XDG_CONFIG_HOME="$config" "$app" ${document:+"$document"} &
pid=$!

# A tree walk fails when a window goes away under it (start-up makes and drops
# a few), so one failed walk is only a reason to look again.
appeared=0
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"VIMO'; then appeared=1; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "VIMO exited before showing its window" >&2; exit 1; fi
    sleep 0.1
done
[ "$appeared" -eq 1 ] || { echo "no VIMO window appeared" >&2; kill "$pid"; exit 1; }
sleep "${VIMO_SCREENSHOT_SETTLE:-1.5}" # let it paint

import -window root "$out"

# The auxiliary windows exist from the start but must stay hidden.
shown=$(for w in $(xwininfo -root -children | grep -o '^ *0x[0-9a-f]*'); do
    xwininfo -id "$w" | grep -q 'IsViewable' && xwininfo -id "$w" | sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p'
done || true)
if [ "$(echo "$shown" | grep -c .)" -ne 1 ] || ! echo "$shown" | grep -q '^VIMO'; then
    echo "expected the main window alone on screen, found:" >&2; echo "$shown" >&2
    kill -INT "$pid"; exit 1
fi

# SIGINT is the framework's own quit request: a normal shutdown.
kill -INT "$pid"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "VIMO did not quit" >&2; kill -9 "$pid"; exit 1; fi
wait "$pid" || { echo "VIMO quit with a failure" >&2; exit 1; }

test -s "$out"
echo "screenshot: $out"
