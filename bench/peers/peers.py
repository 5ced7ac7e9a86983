#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lunvard next to two browsers on the same engine, in one run, on one display, with the same
loopback pages: start-up to the window shown, open of a page to its load event, memory (PSS) of
the whole process tree with one page shown, and idle CPU. Prints medians and ratios.

Run it through run.sh, which gives it a display of its own and installs the peers when missing.
"""

import argparse
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")

# The probe page reports its load event with one more request, so the server sees when it happened.
PROBE = (
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Probe</title></head><body>"
    "<h1>Probe page</h1><p>Served from 127.0.0.1 for the figures against peers.</p>"
    "<script>addEventListener('load', function () {"
    " fetch('/loaded?' + location.search.substring(1), {cache: 'no-store'}); });</script>"
    "</body></html>"
).encode()


class Server:
    """A page server on 127.0.0.1 that notes when each load report arrives."""

    def __init__(self):
        self.loaded = {}
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path == "/loaded":
                    with outer.cond:
                        outer.loaded[query] = time.monotonic()
                        outer.cond.notify_all()
                    body = b""
                else:
                    body = PROBE
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def probe(self, tag):
        return "127.0.0.1:%d/loaded-probe?%s" % (self.port, tag)

    def wait_loaded(self, tag, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while tag not in self.loaded:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)
            return self.loaded[tag]


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True).stdout


def tree(root):
    """The process and its descendants, as the tests read them (tests/support/process_tree)."""
    return [int(pid) for pid in run(os.environ["LUNVARD_PROCESS_TREE"], str(root)).split()]


def pss_kb(root):
    total = 0
    for pid in tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(root):
    total = 0
    for pid in tree(root):
        try:
            with open("/proc/%d/stat" % pid) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total


def visible_windows(pid):
    return [w for w in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split()]


def window_named(pid, title):
    for w in visible_windows(pid):
        if run("xdotool", "getwindowname", w).strip() == title:
            return w
    return None


class Browser:
    def __init__(self, name, start, window):
        self.name = name
        self.start = start  # (folder, url or None) -> argv
        self.window = window  # pid -> window id or None


def lunvard_open(window, url, box_top):
    """Types url into the address box and clicks "Открыть"; returns the moment of the click."""
    run("xdotool", "mousemove", "--window", window, "350", str(box_top + 10), "click", "1")
    run("xdotool", "key", "ctrl+a")
    run("xdotool", "type", "--delay", "5", url)
    run("xdotool", "mousemove", "--window", window, "523", str(box_top + 9))
    clicked = time.monotonic()
    run("xdotool", "click", "1")
    return clicked


def box_top(window):
    """The row of the address box: the first white field framed by one-pixel lines 21 apart."""
    ppm = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True).stdout
    parts = ppm.split(maxsplit=4)
    if len(parts) < 5 or parts[0] != b"P6":
        return None
    width, height = int(parts[1]), int(parts[2])
    pixels = ppm[len(ppm) - width * height * 3:]  # the pixels end the file

    def at(x, y):
        i = (y * width + x) * 3
        return pixels[i:i + 3]

    x = 450
    for y in range(0, 60):
        frame, field = at(x, y), at(x, y + 1)
        if frame != field and at(x, y + 20) == frame and all(at(x, y + k) == field for k in range(1, 20)):
            return y
    return None


def measure(browser, server, tag, idle_seconds, lunvard_binary):
    folder = tempfile.mkdtemp(prefix="lunvard-peers-")
    result = {}
    try:
        if browser == "lunvard":
            open(os.path.join(folder, "base.ini"), "wb").close()
            argv = [lunvard_binary]
            title = "Lunvard"
        elif browser == "minibrowser":
            argv = [MINIBROWSER, "http://" + server.probe(tag)]
            title = None
        else:
            argv = ["surf", "http://" + server.probe(tag)]
            title = None
        started = time.monotonic()
        process = subprocess.Popen(argv, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
        window = None
        while window is None and time.monotonic() - started < 60:
            window = window_named(process.pid, title) if title else next(iter(visible_windows(process.pid)), None)
            if window is None:
                time.sleep(0.01)
        if window is None:
            raise RuntimeError("%s showed no window" % browser)
        result["startup"] = time.monotonic() - started

        if browser == "lunvard":
            top = None
            while top is None and time.monotonic() - started < 60:
                top = box_top(window)
            clicked = lunvard_open(window, server.probe(tag), top)
            loaded = server.wait_loaded(tag, 60)
            result["open"] = loaded - clicked
        else:
            loaded = server.wait_loaded(tag, 60)
            # The page was asked for on the command line: from the start, less the start-up.
            result["open_from_start"] = loaded - started
        if loaded is None:
            raise RuntimeError("%s never reported the load event" % browser)

        time.sleep(2)  # let the page settle
        result["pss"] = pss_kb(process.pid)
        before = cpu_ticks(process.pid)
        time.sleep(idle_seconds)
        result["idle_cpu"] = 100.0 * (cpu_ticks(process.pid) - before) / CLK_TCK / idle_seconds
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return result


MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lunvard", help="the built program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0, help="seconds of idle CPU measured")
    args = parser.parse_args()

    server = Server()
    browsers = ["lunvard", "minibrowser", "surf"]
    samples = {b: [] for b in browsers}
    for n in range(args.runs):
        # Taken in turn, so that a slow moment of the machine hits every browser alike.
        for b in browsers:
            r = measure(b, server, "%s-%d" % (b, n), args.idle, args.lunvard)
            samples[b].append(r)
            print("run %d %-11s %s" % (n + 1, b, " ".join("%s=%.3f" % kv for kv in sorted(r.items()))),
                  flush=True)

    def median(b, key):
        return statistics.median(r[key] for r in samples[b])

    figures = {}
    for b in browsers:
        f = {"startup": median(b, "startup"), "pss": median(b, "pss") / 1024.0, "idle_cpu": median(b, "idle_cpu")}
        if b == "lunvard":
            f["open"] = median(b, "open")
        else:
            # Each run's open less that run's start-up, then the median.
            f["open"] = statistics.median(r["open_from_start"] - r["startup"] for r in samples[b])
        figures[b] = f

    print()
    print("Medians of %d runs (idle CPU over %g s, in %% of one core):" % (args.runs, args.idle))
    print("%-12s %12s %12s %12s %12s" % ("", "start-up s", "open s", "PSS MiB", "idle CPU %"))
    for b in browsers:
        f = figures[b]
        print("%-12s %12.3f %12.3f %12.1f %12.2f" % (b, f["startup"], f["open"], f["pss"], f["idle_cpu"]))
    print()
    L = figures["lunvard"]
    for peer in ("minibrowser", "surf"):
        P = figures[peer]
        print("lunvard / %-11s start-up %.2fx, open %.2fx, PSS %.2fx, idle CPU %+.2f points" % (
            peer, L["startup"] / P["startup"], L["open"] / P["open"], L["pss"] / P["pss"],
            L["idle_cpu"] - P["idle_cpu"]))
    M = figures["minibrowser"]
    print()
    print("goals against MiniBrowser: start-up <= 1.1x: %s; PSS <= 1.1x: %s; idle CPU within 0.2 points: %s" % (
        "met" if L["startup"] <= 1.1 * M["startup"] else "missed",
        "met" if L["pss"] <= 1.1 * M["pss"] else "missed",
        "met" if L["idle_cpu"] - M["idle_cpu"] <= 0.2 else "missed"))


if __name__ == "__main__":
    sys.exit(main())
