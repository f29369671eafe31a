#!/usr/bin/env python3
"""Times VIMO from process start to its first OSC datagram, and from the quit
request (SIGINT, the framework's own) to the end of the process.

Usage: measure.py [path/to/VIMO] [runs]   (run under scripts/with-display.sh)
It opens resources/Demo.vimo, which sends every gesture as OSC to 127.0.0.1:9000.
"""
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
app = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "bin", "VIMO"))
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
document = os.path.join(os.path.dirname(app), "resources", "Demo.vimo")


def one_run():
    with tempfile.TemporaryDirectory() as config:
        os.makedirs(os.path.join(config, "VIMO"))
        with open(os.path.join(config, "VIMO", "VIMO.settings"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                    '  <VALUE name="firstLaunch" val="0"/>\n</PROPERTIES>\n')
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 9000))
        sock.settimeout(10.0)
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        started = time.monotonic()
        proc = subprocess.Popen([app, document], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            sock.recvfrom(2048)
            first = time.monotonic() - started
        except socket.timeout:
            proc.kill()
            raise SystemExit("no OSC datagram within 10 s")
        finally:
            sock.close()
        time.sleep(0.5)
        asked = time.monotonic()
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=10)
        return first, time.monotonic() - asked, proc.returncode


startups, shutdowns = [], []
for _ in range(runs):
    first, down, code = one_run()
    if code != 0:
        raise SystemExit(f"VIMO exited with {code}")
    startups.append(first)
    shutdowns.append(down)

print(f"start-up to first OSC datagram: median {statistics.median(startups) * 1000:.0f} ms, "
      f"max {max(startups) * 1000:.0f} ms over {runs} runs")
print(f"shutdown after the quit request: median {statistics.median(shutdowns) * 1000:.0f} ms, "
      f"max {max(shutdowns) * 1000:.0f} ms over {runs} runs")
