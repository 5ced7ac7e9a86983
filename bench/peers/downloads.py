#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""One large download from a loopback server, in one run: Lunvard next to MiniBrowser (the same
engine, so the same network process), and curl, which is the limit. For each browser: the CPU time
of its UI process (every thread of the process the program runs in, not the engine's helpers) per
GiB, that of the whole process tree per GiB, and the throughput from the request's arrival at the
server to the whole file in the download folder. Prints every run, then medians with the spread
(lowest to highest) and the ratios against MiniBrowser.

Run it through downloads.sh, which gives it a display of its own.
"""

import argparse
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"
CHUNK = b"\x5a" * (1 << 20)


def task_ns(pid):
    """The scheduler's CPU time of every thread of one process, in ns."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def tree(root):
    out = subprocess.run([os.environ["LUNVARD_PROCESS_TREE"], str(root)], capture_output=True, text=True).stdout
    return [int(pid) for pid in out.split()]


def cpu(root):
    """(UI process, whole tree) CPU in ns; the tree by pid, so a helper that ends is not lost."""
    return task_ns(root), {pid: task_ns(pid) for pid in tree(root)}


def used(before, after):
    ui = after[0] - before[0]
    whole = sum(ns - before[1].get(pid, 0) for pid, ns in after[1].items())
    return ui, whole


class Server:
    """Serves /file?TAG as an attachment of a fixed size and notes when each request arrives,
    with the CPU reading of the process registered for it taken at that moment."""

    def __init__(self, size):
        self.size = size
        self.arrived = {}
        self.watched = {}
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                tag = self.path.partition("?")[2]
                pid = outer.watched.get(tag)
                reading = cpu(pid) if pid else None
                with outer.cond:
                    outer.arrived[tag] = (time.monotonic(), reading)
                    outer.cond.notify_all()
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", "attachment; filename=big.bin")
                self.send_header("Content-Length", str(outer.size))
                self.send_header("Connection", "close")
                self.end_headers()
                left = outer.size
                view = memoryview(CHUNK)
                try:
                    while left:
                        n = min(left, len(CHUNK))
                        self.wfile.write(view[:n])
                        left -= n
                except OSError:
                    pass

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, tag):
        return "http://127.0.0.1:%d/file?%s" % (self.port, tag)

    def wait_arrived(self, tag, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while tag not in self.arrived:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)
            return self.arrived[tag]


def whole_file_in(folder, size):
    """Whether a finished file of the size is in the folder: not hidden, not the engine's own
    temporary."""
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    for name in names:
        if name.startswith(".") or name.endswith(".wkdownload") or name.endswith(".part"):
            continue
        try:
            if os.stat(os.path.join(folder, name)).st_size == size:
                return True
        except OSError:
            pass
    return False


def measure(browser, server, tag, lunvard_binary, before_binary=None):
    work = tempfile.mkdtemp(prefix="lunvard-downloads-", dir=os.environ.get("DOWNLOADS_DIR"))
    home = os.path.join(work, "home")
    os.makedirs(home)
    # No user-dirs.dirs in the fresh home: both browsers save into the home folder itself.
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    url = server.url(tag)
    if browser == "minibrowser":
        argv = [MINIBROWSER, url]
    else:
        open(os.path.join(work, "base.ini"), "wb").close()
        argv = [before_binary if browser == "before" else lunvard_binary, url]
    process = subprocess.Popen(argv, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    server.watched[tag] = process.pid
    try:
        arrived = server.wait_arrived(tag, 60)
        if arrived is None:
            raise RuntimeError("%s never asked for the file" % browser)
        start, before = arrived
        deadline = time.monotonic() + 600
        while not whole_file_in(home, server.size):
            if time.monotonic() > deadline or process.poll() not in (None, 0):
                raise RuntimeError("%s did not save the whole file" % browser)
            time.sleep(0.005)
        end = time.monotonic()
        ui, whole = used(before, cpu(process.pid))
        gib = server.size / float(1 << 30)
        return {"seconds": end - start, "mib_s": server.size / float(1 << 20) / (end - start),
                "ui_s_per_gib": ui / 1e9 / gib, "tree_s_per_gib": whole / 1e9 / gib}
    finally:
        if process.poll() is None:
            os.killpg(process.pid, 15)
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


def curl_cpu(server, tag):
    """curl's own CPU for one fetch into a file, from its resource usage."""
    home = tempfile.mkdtemp(prefix="lunvard-downloads-curl-", dir=os.environ.get("DOWNLOADS_DIR"))
    try:
        start = time.monotonic()
        pid = os.spawnvp(os.P_NOWAIT, "curl", ["curl", "-s", "-o", os.path.join(home, "big.bin"), server.url(tag)])
        _, status, usage = os.wait4(pid, 0)
        end = time.monotonic()
        if status != 0:
            raise RuntimeError("curl failed")
        gib = server.size / float(1 << 30)
        return {"seconds": end - start, "mib_s": server.size / float(1 << 20) / (end - start),
                "ui_s_per_gib": (usage.ru_utime + usage.ru_stime) / gib,
                "tree_s_per_gib": (usage.ru_utime + usage.ru_stime) / gib}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lunvard", help="the built program")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--mib", type=int, default=1024, help="size of the file in MiB")
    parser.add_argument("--before", help="another build of the program, measured in the same turns")
    args = parser.parse_args()

    server = Server(args.mib << 20)
    browsers = ["lunvard", "minibrowser", "curl"] + (["before"] if args.before else [])
    samples = {b: [] for b in browsers}
    for n in range(args.runs):
        # Taken in turn, so that a slow moment of the machine hits each alike.
        for b in browsers:
            tag = "%s-%d" % (b, n)
            r = curl_cpu(server, tag) if b == "curl" else measure(b, server, tag, args.lunvard, args.before)
            samples[b].append(r)
            print("run %d %-11s %s" % (n + 1, b, " ".join("%s=%.3f" % kv for kv in sorted(r.items()))), flush=True)

    def figure(b, key):
        values = [r[key] for r in samples[b]]
        return statistics.median(values), min(values), max(values)

    print()
    print("%d MiB over 127.0.0.1, medians of %d runs [lowest-highest]:" % (args.mib, args.runs))
    print("%-12s %24s %24s %24s" % ("", "MiB/s", "UI CPU s/GiB", "tree CPU s/GiB"))
    for b in browsers:
        cells = []
        for key in ("mib_s", "ui_s_per_gib", "tree_s_per_gib"):
            m, lo, hi = figure(b, key)
            cells.append("%8.2f [%6.2f-%6.2f]" % (m, lo, hi))
        print("%-12s %24s %24s %24s" % (b, *cells))
    L = {k: figure("lunvard", k)[0] for k in ("mib_s", "ui_s_per_gib", "tree_s_per_gib")}
    M = {k: figure("minibrowser", k)[0] for k in ("mib_s", "ui_s_per_gib", "tree_s_per_gib")}
    C = figure("curl", "mib_s")[0]
    if args.before:
        B = {k: figure("before", k)[0] for k in ("mib_s", "ui_s_per_gib")}
        print("before / MiniBrowser: UI CPU per GiB %.2fx, throughput %.2fx" % (
            B["ui_s_per_gib"] / M["ui_s_per_gib"], B["mib_s"] / M["mib_s"]))
    print()
    print("goals against MiniBrowser: UI CPU per GiB <= 1.0x: %.2fx %s; throughput >= 0.95x: %.2fx %s" % (
        L["ui_s_per_gib"] / M["ui_s_per_gib"], "met" if L["ui_s_per_gib"] <= M["ui_s_per_gib"] else "missed",
        L["mib_s"] / M["mib_s"], "met" if L["mib_s"] >= 0.95 * M["mib_s"] else "missed"))
    print("curl is %.1fx lunvard's throughput and %.1fx MiniBrowser's" % (C / L["mib_s"], C / M["mib_s"]))


if __name__ == "__main__":
    sys.exit(main())
