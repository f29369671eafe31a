#!/usr/bin/env bash
# Runs a command with a display: the user's when there is one, else a private Xvfb
# (a JUCE window opened with no display at all would crash).
set -euo pipefail
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi
# A bare Xvfb has no window manager, so atoms such as WM_STATE were never made,
# and JUCE's X11 code then sends requests naming atom 0 and dies of BadAtom.
# Interning them once on the fresh server (kept by -noreset) avoids that.
atoms="WM_STATE WM_PROTOCOLS WM_DELETE_WINDOW WM_TAKE_FOCUS WM_CHANGE_STATE _NET_WM_STATE _NET_WM_STATE_HIDDEN
_NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE _NET_WM_WINDOW_TYPE
_NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_PING _NET_FRAME_EXTENTS _NET_WORKAREA"
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24 +extension GLX +render -noreset" \
    bash -c 'for a in $0; do xprop -root -f VIMO_XVFB_ATOM 32a -set VIMO_XVFB_ATOM "$a"; done; exec "$@"' "$atoms" "$@"
