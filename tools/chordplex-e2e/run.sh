#!/usr/bin/env bash
# Runs VIMO under a private display with the synthetic hand performance and a
# document whose open-hand positions go to ChordPlex, against the test network
# manager on the stack's port 40987 with a peer device behind it, and checks
# the manager's log: VIMO's device is declared and the moving gestures arrive
# as modifier messages.
# Usage: run.sh path/to/VIMO path/to/cpmanager [seconds]
# Exit 77 (skipped) when something else already listens on 40987.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
app="$1" manager="$2" seconds="${3:-4}"

if [ -z "${VIMO_CHORDPLEX_RUN_INNER:-}" ]; then
    export VIMO_CHORDPLEX_RUN_INNER=1
    exec env -u DISPLAY "$root/scripts/with-display.sh" "$0" "$@"
fi

work="$(mktemp -d)"
manager_pid="" app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null || true
    [ -n "$manager_pid" ] && kill "$manager_pid" 2>/dev/null && wait "$manager_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The document's destinations name this peer: brand 0x2222, model 0x10, number 5.
"$manager" --peer 0x2222:0x10:5 > "$work/manager.log" 2>&1 &
manager_pid=$!
for _ in $(seq 1 50); do
    grep -q "listening" "$work/manager.log" && break
    if ! kill -0 "$manager_pid" 2>/dev/null; then
        if grep -q "cannot listen" "$work/manager.log"; then
            echo "port 40987 is taken: skipped" >&2
            exit 77
        fi
        cat "$work/manager.log" >&2
        exit 1
    fi
    sleep 0.1
done

mkdir -p "$work/config/VIMO"
cat > "$work/config/VIMO/VIMO.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="firstLaunch" val="0"/>
</PROPERTIES>
XML
cp "$here/chordplex.vimo" "$work/ChordPlex.vimo"
VIMO_LEAP_FRAMES= XDG_CONFIG_HOME="$work/config" "$app" "$work/ChordPlex.vimo" > "$work/vimo.log" 2>&1 &
app_pid=$!
sleep "$seconds"
kill -0 "$app_pid" 2>/dev/null || { echo "VIMO ended early" >&2; cat "$work/vimo.log" >&2; exit 1; }
kill -TERM "$app_pid"
for _ in $(seq 1 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "VIMO did not quit within 5 s of the signal" >&2
    exit 1
fi
wait "$app_pid" || { echo "VIMO did not quit cleanly" >&2; cat "$work/vimo.log" >&2; exit 1; }
app_pid=""

[ -n "${VIMO_CHORDPLEX_LOG:-}" ] && cp "$work/manager.log" "$VIMO_CHORDPLEX_LOG"
# Message codes: 0x10004203 and 0x10004204 a device declared or modified to the
# manager; 0x10003742 an application message of the modifier kind (2).
declarations=$({ grep -oE "0x1000420[34]" "$work/manager.log" || true; } | wc -l)
modifiers=$({ grep -o "0x10003742" "$work/manager.log" || true; } | wc -l)
echo "frames $(grep -c ' ok' "$work/manager.log"), declarations $declarations, modifiers $modifiers"
if [ "$declarations" -lt 1 ] || [ "$modifiers" -lt 10 ]; then
    echo "the manager's log lacks VIMO's declaration or its modifiers" >&2
    tail -40 "$work/manager.log" >&2
    exit 1
fi
