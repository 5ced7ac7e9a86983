#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program's ways to end while a screen reader follows it over AT-SPI and has read its whole
tree: after an open, "Выход" from the menu, the window manager's close (as the title bar's close
button), full screen there and back before "Выход", and "Выход" while a page's own window is open.
Each must end with status 0 and nothing printed by the program, with every GTK critical fatal.

Usage (on an X11 display of its own): reader_exit.py PROGRAM, under with-display.sh."""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import reader

program = sys.argv[1]
failures = []

PAGES = {
    "/": "<html><head><title>Green</title></head><body style='background: #00a000'></body></html>",
    "/opener": "<html><head><title>Opener</title></head><body><button"
               " style='position:fixed;left:0;top:0;width:100%;height:100%'"
               " onclick=\"window.open('/popup', '', 'width=320,height=240')\">open</button></body></html>",
    "/popup": "<html><head><title>Popup page</title></head><body>popup</body></html>",
}
served = []


class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = PAGES.get(self.path, "").encode()
        self.send_response(200 if body else 404)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        served.append(self.path)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
threading.Thread(target=server.serve_forever, daemon=True).start()
port = server.server_address[1]


def xdotool(*args):
    return subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True).stdout.split()


def main_window():
    found = xdotool("search", "--onlyvisible", "--name", "^Lunvard$")
    return found[0] if found else None


def activate_main_window():
    window = reader.wait_for(main_window)
    if window:
        xdotool("windowactivate", "--sync", window)
    return window


def full_screen(window):
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_FULLSCREEN" in state


def open_address(process, path):
    """From the keyboard, as clean_run.sh does: Tab to the box, the address typed over the
    placeholder, Shift+Tab and Return on "Открыть"."""
    served.clear()
    xdotool("key", "Tab")
    time.sleep(0.2)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", "30", "127.0.0.1:%d%s" % (port, path))
    xdotool("key", "Escape", "shift+Tab")
    time.sleep(0.2)
    xdotool("key", "Return")
    return reader.wait_for(lambda: path in served or process.poll() is not None, 60) and process.poll() is None


def choose_exit(process):
    """"Файл" → "Выход" from the keyboard: F10 opens the menu, Up reaches its last item. A menu that
    opens only after the keys (a loaded machine) is closed with Escape and asked for again."""
    for _ in range(3):
        activate_main_window()
        xdotool("key", "F10")
        reader.pump(0.5)
        xdotool("key", "Up", "Return")
        if reader.wait_for(lambda: process.poll() is not None, 5):
            return
        xdotool("key", "Escape", "Escape")


def after_open(process, app):
    choose_exit(process)


def close_button(process, app):
    # The window manager's close, which its title bar's button asks for too.
    activate_main_window()
    xdotool("key", "alt+F4")


def full_screen_and_back(process, app):
    window = main_window()
    xdotool("key", "F12")
    if not reader.wait_for(lambda: full_screen(window), 20):
        return "F12 did not reach full screen"
    reader.read_everything(app)
    xdotool("key", "F12")
    if not reader.wait_for(lambda: not full_screen(window), 20):
        return "F12 did not leave full screen"
    reader.read_everything(app)
    choose_exit(process)


def page_window_open(process, app):
    window = main_window()
    popup = None
    # Into the middle of the web view, well below the top row and the notebook's tabs.
    for _ in range(3):
        xdotool("mousemove", "--window", window, "320", "240", "click", "1")
        popup = reader.wait_for(lambda: reader.find(app, "frame", "Popup page"), 20)
        if popup:
            break
    if popup is None:
        return "no page window opened"
    reader.read_everything(app)
    choose_exit(process)


# What each run opens, the title its document is read with, and how it ends.
CASES = [
    ("an open, then Выход", "/", "Green", after_open),
    ("an open, then the window's close button", "/", "Green", close_button),
    ("full screen there and back, then Выход", "/", "Green", full_screen_and_back),
    ("Выход with a page window open", "/opener", "Opener", page_window_open),
]


def run(path, title, steps):
    folder = tempfile.mkdtemp()
    try:
        with open(os.path.join(folder, "base.ini"), "wb") as f:
            f.write("".join("http://host-%02d.example/\r\n" % i for i in range(20)).encode())
        env = dict(os.environ, G_DEBUG="fatal-criticals", GNOME_ACCESSIBILITY="1")
        env.pop("NO_AT_BRIDGE", None)
        err_path = os.path.join(folder, "err.txt")
        with open(err_path, "wb") as err:
            process = subprocess.Popen([program], cwd=folder, env=env, stderr=err)
        app = reader.wait_for(lambda: reader.the_app(process.pid), 60)
        if app is None:
            process.kill()
            return "the program is not on the accessibility bus"
        reader.wait_for(lambda: reader.find(app, "push button", "Открыть"), 60)
        if not activate_main_window():
            process.kill()
            return "no window"
        reader.read_everything(app)
        if not open_address(process, path):
            process.kill()
            return "the page was not opened"
        if not reader.wait_for(lambda: reader.find(app, "document web", title), 60):
            process.kill()
            return "the page was not shown"
        reader.read_everything(app)
        problem = steps(process, app)
        if problem:
            process.kill()
            return problem
        if not reader.wait_for(lambda: process.poll() is not None, 60):
            process.kill()
            process.wait()
            return "the program did not end"
        status = process.returncode
        with open(err_path, errors="replace") as f:
            own = [line for line in f.read().splitlines() if line.startswith("(lunvard:")]
        if status != 0 or own:
            return "status %s, printed %s" % (status, own)
        return None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


reader.listen()
for name, path, title, steps in CASES:
    problem = run(path, title, steps)
    print(("ok   " if problem is None else "FAIL ") + name + ("" if problem is None else ": " + problem))
    if problem is not None:
        failures.append(name)
server.shutdown()
sys.exit(1 if failures else 0)
