#!/usr/bin/env bash
# Starts VIMO with a document under a private display and settings folder, sends
# it one signal once its window shows, and checks that it quits cleanly: exit
# status 0 and the settings file holding what only a clean quit writes (the
# main window's state).
# Usage: quit-on-signal.sh path/to/VIMO document.vimo SIGNAL
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="$1" document="$2" signal="$3"

if [ -z "${VIMO_SIGNAL_TEST_INNER:-}" ]; then
    export VIMO_SIGNAL_TEST_INNER=1
    exec env -u DISPLAY "$root/scripts/with-display.sh" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/VIMO"
settings="$work/config/VIMO/VIMO.settings"
cat > "$settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="firstLaunch" val="0"/>
</PROPERTIES>
XML
cp "$document" "$work/Signal Test.vimo"

XDG_CONFIG_HOME="$work/config" "$app" "$work/Signal Test.vimo" > "$work/out.txt" 2>&1 &
pid=$!

for _ in $(seq 1 150); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"VIMO - Signal Test"'; then break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "VIMO exited before showing the document" >&2; cat "$work/out.txt" >&2; exit 1; fi
    sleep 0.1
done
if ! xwininfo -root -tree | grep -q '"VIMO - Signal Test"'; then
    echo "the document's window never appeared" >&2; kill -9 "$pid"; exit 1
fi
grep -q 'mainWindowState' "$settings" && { echo "the window state was written before the quit" >&2; kill -9 "$pid"; exit 1; }

kill -s "$signal" "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "VIMO did not quit on $signal" >&2; kill -9 "$pid"; exit 1; fi
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "VIMO quit on $signal with status $status" >&2; cat "$work/out.txt" >&2; exit 1; fi

grep -q '<VALUE name="mainWindowState"' "$settings" || { echo "no window state in the settings:" >&2; cat "$settings" >&2; exit 1; }
echo "quit on $signal: status 0, settings flushed"
