#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lunvard next to two browsers on the same engine, in one run, on one display, with the same
loopback page: the exec to the window mapped, the exec to the page painted for a page opened right
after start (Lunvard: typed and opened the moment its window is drawn; the peers: from their command
line), the exec to the page's load event, memory (PSS) of the whole process tree with the page
shown (all of it and its anonymous part, and the anonymous part of the browser's own process), and idle CPU: from 2 s after the load, and steady, from
6 s after it (after Lunvard's "О сайте" menu has appeared, five seconds after an open). Prints
medians, the spread of each figure and ratios.

Run it through run.sh, which gives it a display of its own and installs the peers when missing.
--also LABEL=PROGRAM measures another Lunvard build in the same run, in turn with the rest, so an
old build and a new one meet the same moments of the machine.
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

# The probe page reports its load event with one more request, so the server sees when it happened.
# The page's background, which first_paint_probe waits for in the middle of the window.
PAGE_COLOUR = "b01e6e"
PROBE = (
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Probe</title>"
    "<style>html, body { background: #" + PAGE_COLOUR + "; }</style></head><body>"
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
    """PSS of the tree, all of it and its anonymous part, in kB."""
    total = anon = 0
    for pid in tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                    elif line.startswith("Pss_Anon:"):
                        anon += int(line.split()[1])
        except OSError:
            pass
    return total, anon


def cpu_ns(root):
    """CPU time of every thread of the tree, in ns (the scheduler's own count, not clock ticks), by
    (pid, thread)."""
    times = {}
    for pid in tree(root):
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                    times[(pid, task)] = int(f.read().split()[0])
            except OSError:
                pass
    return times


def names(root):
    """The process's and the thread's kernel names, by (pid, thread)."""
    found = {}
    for pid in tree(root):
        try:
            with open("/proc/%d/comm" % pid) as f:
                process = f.read().strip()
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    found[(pid, task)] = "%s/%s" % (process, f.read().strip())
        except OSError:
            pass
    return found


def used_ns(before, after):
    """CPU time used between two readings: a thread that came in between counts whole; one that
    ended in between is gone from the second reading, and its last moments with it."""
    return sum(ns - before.get(key, 0) for key, ns in after.items())


def own_anon_kb(pid):
    """The anonymous part of one process's PSS, in kB."""
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss_Anon:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(browser, server, tag, idle_seconds, lunvard_binary, probe_binary, split):
    """Measures one start; lunvard_binary is the Lunvard build to start, None for a peer."""
    folder = tempfile.mkdtemp(prefix="lunvard-peers-")
    result = {}
    try:
        url = server.probe(tag)
        if lunvard_binary is not None:
            open(os.path.join(folder, "base.ini"), "wb").close()
            argv = [probe_binary, "--type", url, PAGE_COLOUR, folder, lunvard_binary]
        elif browser == "minibrowser":
            argv = [probe_binary, PAGE_COLOUR, folder, MINIBROWSER, "http://" + url]
        else:
            argv = [probe_binary, PAGE_COLOUR, folder, "/usr/bin/surf", "http://" + url]
        probe = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True)
        try:
            line = probe.stdout.readline()
            fields = dict(f.split("=", 1) for f in line.split())
            if "pid" not in fields:
                raise RuntimeError("%s: the probe saw no window or no page (%r)" % (browser, line))
            start = float(fields["start"]) / 1000.0
            pid = int(fields["pid"])
            result["startup"] = float(fields["mapped"]) / 1000.0
            result["painted"] = float(fields["painted"]) / 1000.0
            if lunvard_binary is not None:
                result["input"] = float(fields["input"]) / 1000.0
            loaded = server.wait_loaded(tag, 60)
            if loaded is None:
                raise RuntimeError("%s never reported the load event" % browser)
            result["onload"] = loaded - start

            time.sleep(2)  # let the page settle
            result["pss"], result["anon"] = pss_kb(pid)
            result["own_anon"] = own_anon_kb(pid)
            # Two windows of idle_seconds, from 2 s and from 6 s after the load, sampled in time order.
            starts = {"idle_cpu": loaded + 2, "idle_steady": loaded + 6}
            points = sorted([(t, k, "start") for k, t in starts.items()] +
                            [(t + idle_seconds, k, "end") for k, t in starts.items()])
            taken = {}
            for at, key, edge in points:
                time.sleep(max(0.0, at - time.monotonic()))
                taken[(key, edge)] = cpu_ns(pid)
            for key in starts:
                used = used_ns(taken[(key, "start")], taken[(key, "end")])
                result[key] = 100.0 * used / 1e9 / idle_seconds
            # Where the steady window's CPU went, by process and thread name.
            threads = {}
            before, after = taken[("idle_steady", "start")], taken[("idle_steady", "end")]
            for key, name in names(pid).items():
                if key in after:
                    threads[name] = threads.get(name, 0.0) + 100.0 * (after[key] - before.get(key, 0)) / 1e9 / idle_seconds
            split[browser].append(threads)
        finally:
            probe.stdin.close()  # the probe ends the browser's process group
            probe.wait(30)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return result


MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lunvard", help="the built program")
    parser.add_argument("probe", help="bench/window/first_paint_probe, built")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle CPU measured")
    parser.add_argument("--also", action="append", default=[], metavar="LABEL=PROGRAM",
                        help="another Lunvard build, measured in turn with the rest")
    args = parser.parse_args()

    builds = {"lunvard": os.path.abspath(args.lunvard)}
    for also in args.also:
        label, _, program = also.partition("=")
        if not label or not program or label in builds or label in ("minibrowser", "surf"):
            parser.error("--also takes LABEL=PROGRAM with a label of its own")
        builds[label] = os.path.abspath(program)
    server = Server()
    browsers = list(builds) + ["minibrowser", "surf"]
    samples = {b: [] for b in browsers}
    split = {b: [] for b in browsers}
    # One start of each first, not counted: it fills the system's caches.
    for b in browsers:
        measure(b, server, "%s-warm" % b, 0.1, builds.get(b), args.probe, {b: []})
    for n in range(args.runs):
        # Taken in turn, so that a slow moment of the machine hits every browser alike.
        for b in browsers:
            r = measure(b, server, "%s-%d" % (b, n), args.idle, builds.get(b), args.probe, split)
            samples[b].append(r)
            print("run %d %-11s %s" % (n + 1, b, " ".join("%s=%.3f" % kv for kv in sorted(r.items()))),
                  flush=True)

    def median(b, key):
        return statistics.median(r[key] for r in samples[b])

    keys = ["startup", "painted", "onload", "pss", "anon", "own_anon", "idle_cpu", "idle_steady"]
    figures = {b: {k: median(b, k) for k in keys} for b in browsers}
    for b in browsers:
        for k in ("pss", "anon", "own_anon"):
            figures[b][k] /= 1024.0

    print()
    print("Medians of %d runs, from the exec (idle CPU over %g s from 2 s and from 6 s after the load, in %% of "
          "one core):" % (args.runs, args.idle))
    print("%-12s %10s %10s %10s %9s %9s %9s %10s %10s" % ("", "mapped s", "painted s", "onload s", "PSS MiB",
                                                             "anon MiB", "own anon", "idle %", "steady %"))
    for b in browsers:
        f = figures[b]
        print("%-12s %10.3f %10.3f %10.3f %9.1f %9.1f %9.1f %10.3f %10.3f" % (
            b, f["startup"], f["painted"], f["onload"], f["pss"], f["anon"], f["own_anon"], f["idle_cpu"],
            f["idle_steady"]))
    print("spread (lowest-highest):")
    for b in browsers:
        print("%-12s %s" % (b, "  ".join("%s %.3f-%.3f" % (k, min(r[k] for r in samples[b]), max(r[k] for r in samples[b]))
                                         for k in ("startup", "painted", "onload", "idle_cpu"))))
    for b in builds:
        print("%s's input went out %.3f s after the exec (median): its page is typed, the peers' comes "
              "from the command line" % (b, median(b, "input")))
    print("where the steady idle CPU goes, mean of the runs, threads over 0.001 %:")
    for b in browsers:
        total = {}
        for threads in split[b]:
            for name, used in threads.items():
                total[name] = total.get(name, 0.0) + used / len(split[b])
        print("%-12s %s" % (b, ", ".join("%s %.4f" % (name, used) for name, used in
                                         sorted(total.items(), key=lambda kv: -kv[1]) if used >= 0.001)))
    S = figures["surf"]
    for b in builds:
        L = figures[b]
        print()
        for peer in ("minibrowser", "surf"):
            P = figures[peer]
            print("%s / %-11s mapped %.2fx, painted %.2fx, onload %.2fx, PSS %.2fx, anon %.2fx, idle CPU %+.3f points, "
                  "steady %+.3f points" % (
                      b, peer, L["startup"] / P["startup"], L["painted"] / P["painted"], L["onload"] / P["onload"],
                      L["pss"] / P["pss"], L["anon"] / P["anon"], L["idle_cpu"] - P["idle_cpu"],
                      L["idle_steady"] - P["idle_steady"]))
        print("%s, goals against surf: mapped <= 0.45x: %.2fx %s; painted <= 0.85x surf onload: %.2fx %s; "
              "PSS anon <= 0.5x: %.2fx %s; idle CPU <= surf: %+.3f points %s, steady %+.3f points %s" % (
                  b, L["startup"] / S["startup"], "met" if L["startup"] <= 0.45 * S["startup"] else "missed",
                  L["painted"] / S["onload"], "met" if L["painted"] <= 0.85 * S["onload"] else "missed",
                  L["anon"] / S["anon"], "met" if L["anon"] <= 0.5 * S["anon"] else "missed",
                  L["idle_cpu"] - S["idle_cpu"], "met" if L["idle_cpu"] <= S["idle_cpu"] else "missed",
                  L["idle_steady"] - S["idle_steady"], "met" if L["idle_steady"] <= S["idle_steady"] else "missed"))


if __name__ == "__main__":
    sys.exit(main())
