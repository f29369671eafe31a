#!/usr/bin/env python3
"""Measures what a performer feels of the whole VIMO process: the time from a
hand frame to its OSC datagram on the wire, how much that time varies, values
lost, and the process's CPU and memory, over 20 s by default.

Usage: measure.py [path/to/VIMO] [seconds]   (re-runs itself under
scripts/with-display.sh when there is no display)

VIMO opens a copy of resources/Demo.vimo (every gesture to OSC, mapped 1:1)
that sends to a port of this script's own on 127.0.0.1, and plays a recorded
frame file written here: two open hands moving steadily at 110 frames a
second, so that every frame changes all 18 streaming values and each value
tells which frame sent it. The frame source states its playback start on the
monotonic clock (VIMO_LEAP_REPORT_START); a frame is due at that start plus
its time in the file, and a datagram is stamped by the kernel as it arrives.
Latency = arrival - due, which includes the device thread's own wake-up for
the frame. Jitter = the change of one gesture's latency from one of its
datagrams to the next. The first seconds (start-up) are left out.
"""
import bisect
import math
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
app = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bin", "VIMO"))
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
settle = 4.0
rate = 110
demo = os.path.join(os.path.dirname(app), "resources", "Demo.vimo")
ticks_per_second = os.sysconf("SC_CLK_TCK")
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)

if not os.environ.get("DISPLAY") and not os.environ.get("VIMO_MEASURE_UNDER_DISPLAY"):
    os.environ["VIMO_MEASURE_UNDER_DISPLAY"] = "1"
    os.execv("/bin/bash", ["bash", os.path.join(root, "scripts", "with-display.sh"), sys.executable] + sys.argv)

frame_count = int((settle + seconds + 3.0) * rate)
step_us = 1000000 // rate
kinds = ["posx", "posy", "posz", "movx", "movy", "movz", "pitch", "roll", "yaw"]


def motion(k):
    """The pose of frame k, the same for both hands but mirrored: w runs 0..1 over the file."""
    w = k / (frame_count - 1)
    angle = (0.2 + 0.6 * w) * math.pi / 2
    roll = (0.2 + 0.6 * w) * math.pi
    return 40.0 + 120.0 * w, 110.0 + 280.0 * w, -(20.0 + 60.0 * w), math.tan(angle), roll


def frame_line(k):
    x, y, z, t, roll = motion(k)
    hands = []
    for hand_id, side, s in ((1, "L", -1.0), (2, "R", 1.0)):
        fingers = " ".join(f"{f} {math.sin(a):.6f} 0 {-math.cos(a):.6f}"
                           for f, a in enumerate((-0.9, -0.3, 0.0, 0.3, 0.6)))
        hands.append(f"{hand_id} {side} {s * x:.5f} {y:.5f} {z:.5f} {s * t:.6f} {t:.6f} -1 "
                     f"{-s * math.sin(roll):.6f} {-math.cos(roll):.6f} 0 5 {fingers}")
    return f"frame {k * step_us} 2 {' '.join(hands)} 0"


def expected_values(k):
    """What the demo document sends for frame k, per kind: the same for both hands by the mirroring."""
    x, y, z, t, roll = motion(k)
    x0, y0, z0, _, _ = motion(0)
    return [x / 200.0, (y - 100.0) / 300.0, -z / 100.0,
            (x - x0) / 200.0, (y - y0) / 300.0, -(z - z0) / 100.0,
            math.atan(t) / (math.pi / 2), roll / math.pi, math.atan(t) / (math.pi / 2)]


table = [expected_values(k) for k in range(frame_count)]
columns = [[row[i] for row in table] for i in range(len(kinds))]


def frame_of(kind, value):
    """The frame whose value is nearest, when it is nearer than half a frame's step."""
    column = columns[kind]
    i = bisect.bisect_left(column, value)
    best = min((j for j in (i - 1, i) if 0 <= j < len(column)), key=lambda j: abs(column[j] - value))
    half_step = (column[-1] - column[0]) / (len(column) - 1) / 2
    return best if abs(column[best] - value) < half_step else None


def parse(datagram):
    if len(datagram) < 32 or not datagram.startswith(b"#bundle\0"):
        return None, None
    end = datagram.index(b"\0", 20)
    address = datagram[20:end].decode("utf-8", "replace")
    tags = 20 + (end - 20 + 4) // 4 * 4
    if datagram[tags:tags + 4] != b",f\0\0" or len(datagram) < tags + 8:
        return address, None
    return address, struct.unpack(">f", datagram[tags + 4:tags + 8])[0]


def realtime_minus_monotonic():
    best = None
    for _ in range(20):
        a = time.monotonic_ns()
        r = time.clock_gettime_ns(time.CLOCK_REALTIME)
        b = time.monotonic_ns()
        if best is None or b - a < best[0]:
            best = (b - a, r - (a + b) // 2)
    return best[1]


def receive(sock, stop, arrivals):
    while not stop.is_set():
        try:
            data, ancillary, _, _ = sock.recvmsg(2048, 256)
        except socket.timeout:
            continue
        stamp = None
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                sec, nsec = struct.unpack("qq", payload[:16])
                stamp = sec * 1000000000 + nsec
        arrivals.append((stamp, time.monotonic_ns(), data))


def read_stderr(stream, starts, others):
    for line in iter(stream.readline, b""):
        text = line.decode("utf-8", "replace").rstrip()
        m = re.fullmatch(r"Hand frames: playback start (\d+) ns on the monotonic clock", text)
        if m:
            starts.append((int(m.group(1)), time.monotonic_ns()))
        elif text:
            others.append(text)


def process_sample(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    with open(f"/proc/{pid}/status") as f:
        rss = int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))
    return int(fields[11]) + int(fields[12]), rss


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p * len(ordered)))]


if not os.path.exists(app):
    raise SystemExit(f"no application at {app}")

with tempfile.TemporaryDirectory() as folder:
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 * 1024 * 1024)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(0.2)
    port = sock.getsockname()[1]

    with open(demo) as f:
        text = f.read()
    document = os.path.join(folder, "Latency.vimo")
    with open(document, "w") as f:
        f.write(re.sub(r'portnumber="\d+"', f'portnumber="{port}"', text, count=1))
    frames = os.path.join(folder, "frames.txt")
    with open(frames, "w") as f:
        f.write("connect 0\n" + "\n".join(frame_line(k) for k in range(frame_count)) + "\n")
    os.makedirs(os.path.join(folder, "VIMO"))
    with open(os.path.join(folder, "VIMO", "VIMO.settings"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                '  <VALUE name="firstLaunch" val="0"/>\n</PROPERTIES>\n')

    env = dict(os.environ, XDG_CONFIG_HOME=folder, VIMO_LEAP_FRAMES=frames, VIMO_LEAP_REPORT_START="1")
    offset = realtime_minus_monotonic()
    stop = threading.Event()
    arrivals, starts, others = [], [], []
    receiver = threading.Thread(target=receive, args=(sock, stop, arrivals))
    receiver.start()
    proc = subprocess.Popen([app, document], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = threading.Thread(target=read_stderr, args=(proc.stderr, starts, others))
    errors.start()
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            raise SystemExit(f"VIMO ended with {proc.returncode} before the measurement")
        window_start = time.monotonic_ns()
        cpu_before, _ = process_sample(proc.pid)
        rss = []
        while time.monotonic_ns() - window_start < seconds * 1e9:
            rss.append(process_sample(proc.pid)[1])
            time.sleep(0.5)
        window_end = time.monotonic_ns()
        cpu_after, rss_end = process_sample(proc.pid)
        rss.append(rss_end)
        time.sleep(0.3)  # the last frames' datagrams
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
        stop.set()
        receiver.join()
        errors.join()
        sock.close()

if not starts:
    raise SystemExit("VIMO did not state its playback start; is VIMO_LEAP_REPORT_START supported?")
start_ns, start_seen = starts[-1]
if len(starts) > 1:
    print(f"the device thread fell behind and restarted its timing {len(starts) - 1} time(s); "
          "only frames after the last restart count")

paths = {f"/{hand}/open/{kind}": (h, i) for h, hand in enumerate(("left", "right")) for i, kind in enumerate(kinds)}
first = max(0, math.ceil((window_start - start_ns) / 1000 / step_us))
if len(starts) > 1:
    first = max(first, math.ceil((start_seen - start_ns) / 1000 / step_us) + 1)
last = min(frame_count - 1, (window_end - start_ns) // 1000 // step_us)

latency_us, jitter_us = [], []
undecoded = out_of_order = 0
per_gesture = {key: [] for key in paths.values()}
for stamp, seen, data in arrivals:
    address, value = parse(data)
    if address not in paths:
        continue
    arrival = stamp - offset if stamp is not None else seen
    if arrival < window_start:
        continue  # start-up: the ports' first values and resets
    key = paths[address]
    k = frame_of(key[1], value) if value is not None else None
    if k is None:
        undecoded += 1
        continue
    if first <= k <= last:
        per_gesture[key].append((k, (arrival - (start_ns + k * step_us * 1000)) / 1000.0))

lost = 0
for key, values in per_gesture.items():
    frames_seen = [k for k, _ in values]
    out_of_order += sum(1 for a, b in zip(frames_seen, frames_seen[1:]) if b <= a)
    lost += (last - first + 1) - len(set(frames_seen))
    latency_us += [lat for _, lat in values]
    jitter_us += [abs(b[1] - a[1]) for a, b in zip(values, values[1:])]

wall = (window_end - window_start) / 1e9
cpu = (cpu_after - cpu_before) / ticks_per_second
load = os.getloadavg()
print(f"frames {first}..{last} ({last - first + 1} at {rate}/s), 18 streaming gestures, "
      f"{len(latency_us)} datagrams; load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
print(f"frame to wire: p50 {percentile(latency_us, 0.5):.0f} us, p99 {percentile(latency_us, 0.99):.0f} us, "
      f"max {percentile(latency_us, 1.0):.0f} us")
print(f"per-gesture jitter: p50 {percentile(jitter_us, 0.5):.0f} us, p99 {percentile(jitter_us, 0.99):.0f} us, "
      f"max {percentile(jitter_us, 1.0):.0f} us")
print(f"lost {lost}, out of order {out_of_order}, undecodable {undecoded}")
print(f"CPU {100.0 * cpu / wall:.1f} % of one core over {wall:.0f} s; resident memory "
      f"{rss[0] / 1024:.1f} MiB at the start, {rss[-1] / 1024:.1f} MiB at the end, {max(rss) / 1024:.1f} MiB at most")
for line in others[:5]:
    print(f"VIMO: {line}")
if lost or out_of_order or undecoded:
    sys.exit(1)
