#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What a screen reader reads of the window, through AT-SPI, with every GTK critical fatal in the
program: the address box as a combo box with its text and arrow, the open list's rows named by
their entries (only the shown ones exist, also with 100,000 entries), the highlight announced as
it moves, Return picking, the status bar's texts, and the keyboard focus and tab order.

Usage (on a display of its own): accessibility.py PROGRAM, under with-display.sh, or under
with-display.sh with-wayland.sh --on-x11 for Wayland."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from reader import find, pump, wait_for, walk

program = sys.argv[1]
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)


def states(accessible):
    return accessible.getState()


def focused(app):
    for accessible in walk(app):
        if states(accessible).contains(pyatspi.STATE_FOCUSED):
            return accessible
    return None


folder = tempfile.mkdtemp()
entries = ["http://host-%06d.example/" % i for i in range(100000)]
with open(os.path.join(folder, "base.ini"), "wb") as f:
    f.write("".join(e + "\r\n" for e in entries).encode())
env = dict(os.environ, G_DEBUG="fatal-criticals")
env.pop("NO_AT_BRIDGE", None)
process = subprocess.Popen([program], cwd=folder, env=env, stderr=subprocess.PIPE)

events = []
pyatspi.Registry.registerEventListener(lambda e: events.append((e.type, e.source)), "object:selection-changed",
                                       "object:active-descendant-changed", "object:state-changed:selected",
                                       "object:state-changed:expanded")


def the_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == "lunvard" and a.get_process_id() == process.pid:
            return a


app = wait_for(the_app)
check(app is not None, "the program is on the accessibility bus")
if app is None:
    process.kill()
    sys.exit(1)
frame = wait_for(lambda: find(app, "frame", "Lunvard"))
wait_for(lambda: focused(app))
# Under X11 the window manager is asked for the keyboard; a Wayland compositor gives it at the map.
if not os.environ.get("WAYLAND_DISPLAY"):
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Lunvard$", "windowactivate", "--sync"],
                   check=True, stdout=subprocess.DEVNULL)

# Everything a reader can ask of every object, the hidden ones included: no critical may follow.
for accessible in walk(app):
    accessible.getState()
    accessible.getRoleName()
    try:
        accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        pass
count = sum(1 for _ in walk(app))
check(count < 500, "the tree is small with 100,000 entries (%d objects)" % count)

combo = find(app, "combo box", "URL")
check(combo is not None, "the address box is a combo box named URL")
check(states(combo).contains(pyatspi.STATE_EXPANDABLE), "the combo box is expandable")
check(not states(combo).contains(pyatspi.STATE_EXPANDED), "the combo box is not expanded at start")
text = find(combo, "text", "URL")
check(text is not None and text.queryText().getText(0, -1) == "URL", "its text field reads 'URL'")
arrow = find(combo, "push button")
check(arrow is not None and arrow.name != "", "the arrow is a named push button (%r)" % (arrow and arrow.name))
action = arrow.queryAction()
check(action.nActions == 1 and action.getName(0) == "press", "the arrow has a press action")

bar = find(app, "status bar")
panels = [bar.getChildAtIndex(i).name for i in range(bar.childCount)] if bar else []
check(panels[:1] == ["[v.1.00]"] and panels[-1:] == ["Full Screen - F12"] and len(panels) == 3,
      "the status bar's panels read %r" % panels)

now = focused(app)
check(now is not None and now.getRoleName() == "push button" and now.name == "Открыть",
      "the keyboard is on 'Открыть' at start (%s)" % str(now and (now.getRoleName(), now.name)))

# The arrow's action opens the list; its rows are the shown ones, named by their entries.
action.doAction(0)
check(wait_for(lambda: states(combo).contains(pyatspi.STATE_EXPANDED)) is not None, "pressing the arrow expands the box")
lists = wait_for(lambda: [a for a in walk(app) if a.getRoleName() == "list" and a.childCount > 0])
rows = [lists[0].getChildAtIndex(i) for i in range(lists[0].childCount)] if lists else []
check(0 < len(rows) <= 8, "the open list has one item per shown row (%d)" % len(rows))
check([r.name for r in rows] == entries[:len(rows)], "the rows are named by their entries")
check(all(r.getRoleName() == "list item" for r in rows), "the rows are list items")


def targets(accessible, relation):
    found = []
    for r in accessible.getRelationSet():
        if r.getRelationType() == relation:
            found += [r.getTarget(i) for i in range(r.getNTargets())]
    return found


def offers_selection(accessible):
    try:
        accessible.querySelection()
        return True
    except NotImplementedError:
        return False


# The open list is the box's: named, related both ways, and its window the box's popup.
the_list = lists[0] if lists else None
check(the_list is not None and the_list.name == "URL", "the open list is named (%r)" % (the_list and the_list.name))
check(the_list in targets(combo, pyatspi.RELATION_CONTROLLER_FOR), "the combo box is the controller of the list")
check(combo in targets(the_list, pyatspi.RELATION_CONTROLLED_BY), "the list is controlled by the combo box")
popup = the_list.parent if the_list else None
while popup is not None and popup.getRoleName() not in ("window", "frame"):
    popup = popup.parent
check(popup is not None and popup.name == "URL" and combo in targets(popup, pyatspi.RELATION_POPUP_FOR),
      "the list's window is the combo box's popup (%r)" % ((popup and (popup.getRoleName(), popup.name)),))
# Selection only where it follows the highlighted row.
check(offers_selection(the_list), "the list offers Selection")
check(not offers_selection(combo) and not offers_selection(arrow),
      "neither the combo box nor its arrow offers an empty Selection")
check(not offers_selection(bar), "the status bar offers no Selection")
action.doAction(0)
check(wait_for(lambda: not states(combo).contains(pyatspi.STATE_EXPANDED)) is not None, "pressing it again closes the list")

# Tab order: "Открыть", the box; Shift+Tab back.
key("Tab")
now = wait_for(lambda: (lambda f: f if f and f.getRoleName() == "text" else None)(focused(app)), 10)
check(now is not None and now.name == "URL", "Tab moves from 'Открыть' to the address box")
key("shift+Tab")
now = wait_for(lambda: (lambda f: f if f and f.name == "Открыть" else None)(focused(app)), 10)
check(now is not None, "Shift+Tab moves back to 'Открыть'")
key("Tab")
wait_for(lambda: (lambda f: f if f and f.getRoleName() == "text" else None)(focused(app)), 10)

# Alt+Down opens, Down highlights and is announced, the keys stay in the field, Return picks.
events.clear()
key("alt+Down")
check(wait_for(lambda: states(combo).contains(pyatspi.STATE_EXPANDED)) is not None, "Alt+Down expands the box")
key("Down")
key("Down")
list_ = wait_for(lambda: [a for a in walk(app) if a.getRoleName() == "list" and a.childCount > 0])[0]
selected = wait_for(lambda: list_.querySelection().getSelectedChild(0))
check(selected is not None and selected.name == entries[1], "the highlighted row is selected (%r)" % (selected and selected.name))
check(selected is not None and states(selected).contains(pyatspi.STATE_SELECTED), "the row has the selected state")
pump(0.5)
kinds = {t for t, _ in events}
check("object:selection-changed" in kinds or "object:active-descendant-changed" in kinds,
      "moving the highlight is announced (%s)" % sorted(kinds))
now = focused(app)
check(now is not None and now.getRoleName() == "text", "the keyboard stays in the address box while the list is down")
key("Return")
check(wait_for(lambda: text.queryText().getText(0, -1) == entries[1]) is not None, "Return picks the highlighted entry")
check(not states(combo).contains(pyatspi.STATE_EXPANDED), "and closes the list")

# A reader selecting a row picks it as a highlight, as a click would.
key("alt+Down")
wait_for(lambda: states(combo).contains(pyatspi.STATE_EXPANDED))
list_ = wait_for(lambda: [a for a in walk(app) if a.getRoleName() == "list" and a.childCount > 0])[0]
list_.querySelection().selectChild(3)
picked = wait_for(lambda: list_.querySelection().getSelectedChild(0))
check(picked is not None and picked.name == list_.getChildAtIndex(3).name, "a reader can select a row")
key("Escape")

process.terminate()
try:
    _, err = process.communicate(timeout=20)
except subprocess.TimeoutExpired:
    process.kill()
    _, err = process.communicate()
err = err.decode(errors="replace")
own = [line for line in err.splitlines() if line.startswith("(lunvard:") and ("CRITICAL" in line or "WARNING" in line)]
check(process.returncode in (0, -15) and not own, "no critical or warning from the program (status %s) %s" % (process.returncode, own))
subprocess.run(["rm", "-rf", folder])
sys.exit(1 if failures else 0)
