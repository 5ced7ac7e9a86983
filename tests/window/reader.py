#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A screen reader's side of AT-SPI, for the tests that run the program under one: finding the
program on the bus, reading every object of it as a reader does, and listening to its events.

As a command, for tests written in the shell:
  reader.py walk PID     one new client reads the whole tree once, then leaves (a new client
                         makes the program's bridge walk its cache as well)
  reader.py follow PID   a client that listens to the program's events, as Orca does, and reads
                         the tree whenever it changes, until the program ends
  reader.py wait PID ROLE NAME
                         waits until the program shows an object of that role and name
  reader.py hear PID     prints "ready" once it listens, then each announcement the program
                         makes as "ROLE|NAME|TEXT" of the object that made it, a line each, until
                         the program ends"""
import sys
import time

import pyatspi
from gi.repository import GLib

# What Orca listens to: with listeners, the program's bridge reports every change as it happens,
# the changes made while windows are destroyed included.
EVENTS = ("object:state-changed", "object:children-changed", "object:property-change",
          "object:selection-changed", "object:active-descendant-changed", "object:visible-data-changed",
          "window:activate", "window:deactivate", "window:create", "window:destroy", "focus:")


def pump(seconds=0.0):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        pump()
        try:
            value = condition()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(0.05)
    return None


def walk(accessible, depth=0):
    yield accessible
    if depth < 30:
        for i in range(accessible.childCount):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                yield from walk(child, depth + 1)


def find(root, role, name=None):
    for accessible in walk(root):
        if accessible.getRoleName() == role and (name is None or accessible.name == name):
            return accessible
    return None


def the_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.get_process_id() == pid:
            return a
    return None


def read_everything(app):
    """Asks every object what a reader announces: role, name, states, place. Objects may go while
    they are read (a window closing); the number read is returned."""
    count = 0
    try:
        for accessible in walk(app):
            accessible.getRoleName()
            accessible.name
            accessible.getState()
            try:
                accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            except NotImplementedError:
                pass
            count += 1
    except Exception:
        pass
    return count


def listen():
    pyatspi.Registry.registerEventListener(lambda event: None, *EVENTS)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[-1].split()[0] != "Z"
    except OSError:
        return False


def main(command, pid, *what):
    if command == "wait":
        def shown():
            app = the_app(pid)
            return app is not None and find(app, *what) is not None
        wait_for(lambda: not alive(pid) or shown(), 60)
        return 0 if alive(pid) and shown() else 1
    if command == "walk":
        app = wait_for(lambda: the_app(pid))
        return 0 if app is not None and read_everything(app) > 0 else 1
    if command == "hear":
        def heard(event):
            try:
                print("%s|%s|%s" % (event.source.getRoleName(), event.source.name, event.any_data), flush=True)
            except Exception as error:
                print("unreadable|%s" % error, flush=True)
        pyatspi.Registry.registerEventListener(heard, "object:announcement")
        wait_for(lambda: not alive(pid) or the_app(pid))
        print("ready", flush=True)
        while alive(pid):
            pump(0.1)
        return 0
    if command == "follow":
        listen()
        changed = [True]
        pyatspi.Registry.registerEventListener(lambda event: changed.__setitem__(0, True),
                                               "object:children-changed", "window:create", "window:destroy")
        while alive(pid):
            pump(0.3)
            app = the_app(pid)
            if changed[0] and app is not None:
                changed[0] = False
                read_everything(app)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2]), *sys.argv[3:]))
