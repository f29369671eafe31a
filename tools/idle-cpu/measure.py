#!/usr/bin/env python3
"""Measures the CPU that a running VIMO uses, and which of its threads wake up.

Usage: measure.py [path/to/VIMO] [seconds]   (run under scripts/with-display.sh)

Two runs, each with a fresh settings folder, measured over the given time
(20 s by default) after a few seconds to settle:
  idle  every gesture of resources/Demo.vimo muted, and a hand tracker that
        sends frames with no hand in them (110 a second, as a device does);
  demo  resources/Demo.vimo as it stands with the synthetic performance: every
        gesture sent as OSC to 127.0.0.1:9000, where this script drains them.
For each: the share of one core (user + system time over wall time) and the
threads that woke up more than once a second, with their wake-ups a second.
"""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
app = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bin", "VIMO"))
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
settle = 4.0
demo = os.path.join(os.path.dirname(app), "resources", "Demo.vimo")
ticks_per_second = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def thread_switches(pid):
    """Per thread: its name, its voluntary context switches (its wake-ups) and its CPU ticks."""
    result = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                status = f.read()
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # the thread ended meanwhile
        voluntary = int(re.search(r"voluntary_ctxt_switches:\s+(\d+)", status).group(1))
        result[tid] = (name, voluntary, int(fields[11]) + int(fields[12]))
    return result


def drain(stop):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 9000))
    sock.settimeout(0.2)
    while not stop.is_set():
        try:
            sock.recvfrom(2048)
        except socket.timeout:
            pass
    sock.close()


def measure(name, document, frames):
    with tempfile.TemporaryDirectory() as config:
        os.makedirs(os.path.join(config, "VIMO"))
        with open(os.path.join(config, "VIMO", "VIMO.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="firstLaunch" val="0"/>\n</PROPERTIES>\n')
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        if frames is not None:
            path = os.path.join(config, "frames.txt")
            with open(path, "w") as f:
                f.write(frames)
            env["VIMO_LEAP_FRAMES"] = path
        stop = threading.Event()
        receiver = threading.Thread(target=drain, args=(stop,))
        receiver.start()
        proc = subprocess.Popen([app, document], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            if proc.poll() is not None:
                raise SystemExit(f"{name}: VIMO ended with {proc.returncode} before the measurement")
            start_wall, start_cpu, start_threads = time.monotonic(), cpu_ticks(proc.pid), thread_switches(proc.pid)
            time.sleep(seconds)
            wall = time.monotonic() - start_wall
            cpu = (cpu_ticks(proc.pid) - start_cpu) / ticks_per_second
            end_threads = thread_switches(proc.pid)
        finally:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
            stop.set()
            receiver.join()

    print(f"{name}: {100.0 * cpu / wall:.2f} % of one core over {wall:.0f} s")
    busy = []
    for tid, (thread, after, ticks_after) in end_threads.items():
        _, before, ticks_before = start_threads.get(tid, (thread, 0, 0))
        rate = (after - before) / wall
        share = 100.0 * (ticks_after - ticks_before) / ticks_per_second / wall
        if rate > 1.0 or share > 0.05:
            busy.append((rate, share, thread))
    for rate, share, thread in sorted(busy, reverse=True):
        print(f"    {rate:8.1f} wake-ups/s  {share:5.2f} %  {thread}")


def all_muted(source):
    with open(source) as f:
        text = f.read()
    return text.replace('mute="0"', 'mute="1"')


def frames_without_hands(duration):
    lines = ["connect 0"]
    step = 1000000 // 110
    lines += [f"frame {t} 0 0" for t in range(step, int((duration + settle + 5) * 1000000), step)]
    return "\n".join(lines) + "\n"


if not os.path.exists(app):
    raise SystemExit(f"no application at {app}")
with tempfile.TemporaryDirectory() as folder:
    muted = os.path.join(folder, "Muted.vimo")
    with open(muted, "w") as f:
        f.write(all_muted(demo))
    measure("idle (all gestures muted, no hands)", muted, frames_without_hands(seconds))
measure("demo (synthetic performance)", demo, None)
