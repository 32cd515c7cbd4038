#!/usr/bin/python3
"""Doravel's window as a screen reader meets it: through the AT-SPI bus
alone, with real key presses. Runs on an X server and a D-Bus session of its
own (on_xvfb.sh, dbus-run-session).

usage: screen_reader_test.py DORAVEL_PROGRAM
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from gi.repository import GLib

DORAVEL = os.path.abspath(sys.argv.pop(1))


def wait_for(find, seconds=10.0):
    """What `find` returns once it is something, or None after `seconds`;
    the bus's events are dispatched meanwhile."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        while GLib.MainContext.default().iteration(False):
            pass
        time.sleep(0.02)
    return None


def descendants(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=10)


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # Drive c: holds the text documents and nothing else, so SHOW_DN's
        # folder is missing.
        prefix = os.path.join(self.folder.name, "prefix")
        txt = os.path.join(prefix, "drive_c", "LocalMiKTeX 2.6", "doc", "txt")
        os.makedirs(txt)
        with open(os.path.join(txt, "hymn.txt"), "w") as f:
            f.write("x\n")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))
        env = dict(os.environ, WINEPREFIX=prefix, DORAVEL_TERMINAL="none", QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.doravel = subprocess.Popen([DORAVEL], cwd=self.folder.name, env=env, stdin=subprocess.DEVNULL)
        self.events = []
        self.listener = lambda event: self.events.append(event)
        pyatspi.Registry.registerEventListener(self.listener, "object:state-changed:focused")
        self.names = []
        self.name_listener = lambda event: self.names.append(event)
        pyatspi.Registry.registerEventListener(self.name_listener, "object:property-change:accessible-name")
        self.app = wait_for(self.find_app)
        self.assertIsNotNone(self.app, "Doravel never showed on the accessibility bus")
        self.window = wait_for(lambda: self.frame("Doravel 1.1"))
        self.assertIsNotNone(self.window, "Doravel's window never showed on the accessibility bus")

    def tearDown(self):
        pyatspi.Registry.deregisterEventListener(self.listener, "object:state-changed:focused")
        pyatspi.Registry.deregisterEventListener(self.name_listener, "object:property-change:accessible-name")
        self.doravel.kill()
        self.doravel.wait(timeout=10)
        self.folder.cleanup()

    def find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Doravel" and app.get_process_id() == self.doravel.pid:
                return app
        return None

    def frame(self, title_start):
        for i in range(self.app.childCount):
            window = self.app.getChildAtIndex(i)
            if window is not None and window.getRoleName() in ("frame", "dialog") and window.name.startswith(
                    title_start):
                return window
        return None

    def named(self, role, name, within=None):
        for node in descendants(within or self.window):
            if node.getRoleName() == role and node.name == name:
                return node
        return None

    def focus(self, node, title):
        # The window first, as a click on it would; there is no window manager.
        windows = subprocess.run(["xdotool", "search", "--sync", "--pid", str(self.doravel.pid), "--name", title],
                                 capture_output=True, text=True, check=True, timeout=10).stdout.split()
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True, timeout=10)
        # Then Tab, as a reader moves, until it is there.
        for _ in range(12):
            if wait_for(lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 1):
                return
            key("Tab")
        self.fail(f"{node.name} never took the focus")

    def test_the_first_down_speaks_its_row_and_the_notice_is_read_from_the_list(self):
        actions = self.named("list", "ACTION")
        files = self.named("list", "FILE")
        self.assertIsNotNone(actions)
        self.assertIsNotNone(files)
        self.focus(actions, "^Doravel 1.1")
        del self.events[:]
        key("Down")
        spoken = wait_for(lambda: [e for e in self.events if e.detail1 == 1 and e.source.name == "SHOW_DN"])
        self.assertTrue(spoken, "no focus event for the row the first Down chose")
        self.assertEqual(spoken[0].source.getRoleName(), "list item")
        notice = wait_for(lambda: files.description)
        self.assertIsNotNone(notice, "the document list says nothing of its missing folder")
        self.assertIn("does not exist", notice)
        self.assertIn("dn", notice)
        # A folder that is there: the notice goes.
        key("End")
        self.assertTrue(wait_for(lambda: files.description == "" and files.childCount == 1),
                        f"still {files.description!r} with {files.childCount} rows")

    def test_the_help_page_is_named_by_its_title_and_a_followed_link_announces_the_new_page(self):
        help_button = self.named("push button", "Help")
        self.assertIsNotNone(help_button)
        help_button.queryAction().doAction(0)
        viewer = wait_for(lambda: self.frame("Doravel Help"))
        self.assertIsNotNone(viewer, "no help window")
        page = wait_for(lambda: self.named("label", "Doravel Help", viewer))
        self.assertIsNotNone(page, "the help page is not named by its title")
        # Its link to the actions' page, clicked.
        text = page.queryText()
        at = text.getText(0, -1).find("The twelve actions")
        self.assertGreaterEqual(at, 0, "no link to the actions' page")
        x, y, width, height = text.getRangeExtents(at + 2, at + 4, pyatspi.DESKTOP_COORDS)
        self.assertGreater(width, 0)
        del self.events[:]
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                       check=True, timeout=10)
        self.assertTrue(wait_for(lambda: viewer.name == "The twelve actions"), viewer.name)
        # The focus stays in the page, which now says what it is.
        self.assertEqual(page.name, "The twelve actions")
        self.assertTrue(page.getState().contains(pyatspi.STATE_FOCUSED), "the focus left the page")
        renamed = wait_for(lambda: [e for e in self.names if e.source == page])
        self.assertTrue(renamed, "the new page was not announced")


if __name__ == "__main__":
    unittest.main(verbosity=2)
