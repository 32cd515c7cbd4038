#!/usr/bin/python3
"""Doravel's window as a screen reader meets it: through the AT-SPI bus
alone, and as Orca itself speaks it, with real key presses. Runs on an X
server and a D-Bus session of its own (on_xvfb.sh, dbus-run-session).

usage: screen_reader_test.py DORAVEL_PROGRAM
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

import desktop_waits

DORAVEL = os.path.abspath(sys.argv.pop(1))
# The window's title and every message's, from the build.
TITLE = os.environ["DORAVEL_TITLE"]


def wait_for(find, seconds=10.0):
    return desktop_waits.wait_for(find, seconds)


def still_for(measure, still, seconds):
    """Whether what `measure` returns came to stay the same for `still`
    seconds within `seconds`."""
    deadline = time.monotonic() + seconds
    last, changed = measure(), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now = measure()
        if now != last:
            last, changed = now, time.monotonic()
        elif time.monotonic() - changed >= still:
            return True
    return False


def descendants(node, depth=0):
    if node is None or depth > 12:
        return
    yield node
    for i in range(node.childCount):
        yield from descendants(node.getChildAtIndex(i), depth + 1)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True, timeout=10)


def start_doravel(folder, terminal="none"):
    """Doravel on a drive c: that holds the text documents and nothing else
    (so SHOW_DN's folder is missing), with a driver on PATH that writes its
    arguments to `folder`/ran."""
    prefix = os.path.join(folder, "prefix")
    txt = os.path.join(prefix, "drive_c", "LocalMiKTeX 2.6", "doc", "txt")
    os.makedirs(txt)
    with open(os.path.join(txt, "hymn.txt"), "w") as f:
        f.write("x\n")
    os.makedirs(os.path.join(prefix, "dosdevices"))
    os.symlink("../drive_c", os.path.join(prefix, "dosdevices", "c:"))
    bin_folder = os.path.join(folder, "bin")
    os.makedirs(bin_folder)
    driver = os.path.join(bin_folder, "DORSHOW.BAT")
    with open(driver, "w") as f:
        f.write('#!/bin/sh\necho "$@" > "%s"\n' % os.path.join(folder, "ran"))
    os.chmod(driver, 0o755)
    env = dict(os.environ, WINEPREFIX=prefix, DORAVEL_TERMINAL=terminal, QT_QPA_PLATFORM="xcb",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               PATH=bin_folder + os.pathsep + os.environ.get("PATH", ""))
    return subprocess.Popen([DORAVEL], cwd=folder, env=env, stdin=subprocess.DEVNULL)


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.doravel = start_doravel(self.folder.name)
        self.events = []
        self.listener = lambda event: self.events.append(event)
        pyatspi.Registry.registerEventListener(self.listener, "object:state-changed:focused")
        self.names = []
        self.name_listener = lambda event: self.names.append(event)
        pyatspi.Registry.registerEventListener(self.name_listener, "object:property-change:accessible-name")
        self.app = wait_for(self.find_app)
        self.assertIsNotNone(self.app, "Doravel never showed on the accessibility bus")
        self.window = wait_for(lambda: self.frame(TITLE))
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
        self.focus(actions, "^" + re.escape(TITLE))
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
        # Entering the list again says what is chosen in it.
        key("shift+Tab")
        self.assertTrue(wait_for(lambda: files.getState().contains(pyatspi.STATE_FOCUSED)))
        del self.events[:]
        key("Tab")
        spoken = wait_for(lambda: [e for e in self.events if e.detail1 == 1 and e.source.name == "TXT2TAMIL"])
        self.assertTrue(spoken, "no focus event for the chosen row as the list is entered")

    def test_the_help_page_is_named_by_its_title_and_a_followed_link_announces_the_new_page(self):
        help_button = self.named("push button", "Help")
        self.assertIsNotNone(help_button)
        help_button.queryAction().doAction(0)
        viewer = wait_for(lambda: self.frame("Doravel Help"))
        self.assertIsNotNone(viewer, "no help window")
        page = wait_for(lambda: self.named("document frame", "Doravel Help", viewer))
        self.assertIsNotNone(page, "the help page is no document named by its title")
        self.assertIn("Text", page.get_interfaces())
        self.assertNotIn("EditableText", page.get_interfaces())
        self.assertTrue(page.getState().contains(pyatspi.STATE_READ_ONLY))
        self.assertTrue(page.getState().contains(pyatspi.STATE_FOCUSABLE))
        # Lines as the page shows them: the first ends where its text wraps.
        text = page.queryText()
        line, start, end = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
        self.assertEqual((start, line), (0, text.getText(0, end)))
        self.assertTrue(line.strip(), "the first line is empty")
        self.assertLess(end, text.characterCount)
        # Its links are hyperlinks over their text, each a link of its own.
        self.assertIn("Hypertext", page.get_interfaces())
        hypertext = page.queryHypertext()
        links = [hypertext.getLink(i) for i in range(hypertext.getNLinks())]
        whole = text.getText(0, -1)
        spans = {whole[link.startIndex:link.endIndex]: link for link in links}
        actions = spans.get("The twelve actions")
        self.assertIsNotNone(actions, "no hyperlink over the actions' link: %s" % list(spans))
        self.assertEqual(hypertext.getLinkIndex(actions.startIndex + 1), links.index(actions))
        self.assertNotEqual(hypertext.getLinkIndex(actions.endIndex), links.index(actions))
        self.assertEqual(hypertext.getLinkIndex(0), -1 if 0 not in [link.startIndex for link in links] else 0)
        self.assertEqual(actions.getURI(0), "chm:/actions.html")
        anchor = actions.getObject(0)
        self.assertEqual(anchor.getRole(), pyatspi.ROLE_LINK)
        self.assertEqual(anchor.name, "The twelve actions")
        self.assertEqual(anchor.parent, page)
        # Find is named, not only shown a placeholder.
        key("ctrl+f")
        self.assertTrue(wait_for(lambda: self.named("text", "Find in this page", viewer)), "the find field has no name")
        key("Escape")
        # Its link to the actions' page, clicked.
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



# Orca, with its debug log written a line at a time, so that the test reads
# each line as it is spoken.
ORCA = """
import builtins, runpy, sys
log = sys.argv[sys.argv.index("--debug-file") + 1]
plain_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    return plain_open(file, mode, 1) if file == log else plain_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv[0] = ORCA_PROGRAM
runpy.run_path(sys.argv[0], run_name="__main__")
"""


class Orca(unittest.TestCase):
    """What Orca itself says, read from its debug log, which has every line
    it speaks. No speech server answers: Orca then logs each utterance,
    say-all's too, without waiting for a voice."""

    @classmethod
    def setUpClass(cls):
        cls.program = shutil.which("orca")
        if cls.program is None:
            raise unittest.SkipTest("Orca is not installed")
        # Orca refuses to start beside another of the same user's; --replace
        # would end that one, wherever it runs.
        others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
        if others.stdout.strip():
            raise unittest.SkipTest("another Orca of this user is running")
        # A window manager, as on a desktop, so that a window opened stays
        # the active one.
        if shutil.which("openbox") is None:
            raise unittest.SkipTest("openbox is not installed")
        cls.openbox = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)

    @classmethod
    def tearDownClass(cls):
        cls.end(cls.openbox)

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        # Apart from the folder Doravel lists, which its writing would change.
        self.log = os.path.join(self.folder, "orca", "orca.log")
        prefs = os.path.join(self.folder, "orca", "prefs")
        os.makedirs(prefs)
        self.orca = subprocess.Popen(
            [sys.executable, "-c", ORCA.replace("ORCA_PROGRAM", repr(self.program)), "-u", prefs, "--debug-file",
             self.log], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, self.orca)
        # Slow on a loaded machine, but not a reason to skip.
        if not wait_for(lambda: "ORCA: Starting ATSPI registry" in self.read_log(), 60):
            self.skipTest("Orca did not start: " + self.read_log()[-500:])
        # A terminal that ends at once, for the test of a late failure.
        terminal = "true" if self._testMethodName == "test_a_late_failure_is_heard" else "none"
        self.doravel = start_doravel(self.folder, terminal)
        self.addCleanup(self.end, self.doravel)
        self.window = wait_for(lambda: self.x_window("^" + re.escape(TITLE)), 20)
        self.assertIsNotNone(self.window, "no window")
        subprocess.run(["xdotool", "windowactivate", "--sync", self.window], check=True, timeout=10)
        self.assertTrue(self.heard("FILE", 30), "Orca never heard the window: %s" % self.spoken())

    end = staticmethod(desktop_waits.end)

    def read_log(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def spoken(self):
        # Each line as Orca logs it: quoted, then the voice, if any; a line
        # may hold line breaks.
        return re.findall(r"SPEECH OUTPUT: '(.*?)' ?(?:\{|\n)", self.read_log(), re.DOTALL)

    def mark(self):
        self.since = len(self.spoken())

    def heard(self, pattern, seconds=20):
        """The lines spoken since the mark, once one of them matches."""
        found = wait_for(lambda: any(re.search(pattern, line) for line in self.spoken()[self.since:]), seconds)
        return self.spoken()[self.since:] if found else None

    def settle(self, still=0.5, seconds=15):
        """Until Orca has logged nothing for `still` seconds: done with every
        event so far, spoken or not. A loaded machine can keep it busy for
        seconds after its last word; a key sent then may be acted on before
        the focus it moves is heard."""
        still_for(lambda: os.path.getsize(self.log) if os.path.exists(self.log) else 0, still, seconds)

    def step(self, pattern, *names):
        """`names` pressed once the reader has settled, then `pattern` heard."""
        self.settle()
        self.mark()
        self.keys(*names)
        lines = self.heard(pattern)
        if not lines:
            self.fail("%r never heard after %s: %s\nOrca's last events:\n%s" % (
                pattern, " ".join(names), self.spoken()[self.since:], self.last_events()))
        return lines

    def last_events(self, count=60):
        """Orca's last keys, focus and window events, what it dropped and
        what it said, from its log, whose lines start with the time."""
        kept = ("EVENT MANAGER: object:state-changed:focused", "EVENT MANAGER: Dequeued", "EVENT MANAGER: window:",
                "EVENT MANAGER: Ignoring", "EVENT MANAGER: locusOfFocus", "SPEECH OUTPUT", "vvvvv PROCESS ATSPI_KEY",
                "CONSUME:", "Traceback", "Error")
        events = [line for line in self.read_log().splitlines()
                  if any(line.partition(" - ")[2].startswith(k) or line.startswith(k) for k in kept)]
        return "\n".join(events[-count:])

    def quiet(self, still=0.5, seconds=15):
        """Whether the reader came to say nothing new for `still` seconds."""
        return still_for(lambda: len(self.spoken()), still, seconds)

    since = 0

    def x_window(self, title):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.doravel.pid), "--name", title],
                               capture_output=True, text=True, timeout=10).stdout.split()
        return found[0] if found else None

    def keys(self, *names):
        for name in names:
            key(name)
            time.sleep(0.15)

    def choose_hymn(self):
        """SHOW_TXT, then hymn.txt, by keys, each step once the last is heard:
        a key sent while the reader is still busy may reach the window before
        the focus has moved."""
        self.step("ACTION", "Tab")  # into the actions
        self.step("SHOW_TXT", *["Down"] * 7)
        self.step("FILE", "shift+Tab")
        self.step("hymn.txt", "Down")

    def test_choices_are_heard_and_so_is_the_run(self):
        self.choose_hymn()
        # Back into the actions: the chosen one is said.
        self.step("SHOW_TXT", "Tab")
        self.step("Started DORSHOW.BAT SHOW_TXT", "Tab", "space")
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.folder, "ran"))))

    def test_a_late_failure_is_heard(self):
        self.choose_hymn()
        self.step("could not be started", "Tab", "Tab", "space")

    def test_the_help_is_read_as_a_document(self):
        self.step("Help", "shift+Tab")  # to Help, the last in the tab order
        self.mark()
        self.keys("space")
        viewer = wait_for(lambda: self.x_window("^Doravel Help"))
        self.assertIsNotNone(viewer, "no help window")
        self.assertTrue(self.heard("Doravel Help"), self.spoken()[self.since:])
        # The page has the focus: say-all reads it.
        self.mark()
        self.keys("KP_Add")
        lines = self.heard("twelve actions")
        self.assertTrue(lines, self.spoken()[self.since:])
        # Each link is said to be one.
        self.assertTrue(wait_for(lambda: any("The twelve actions link" in line for line in self.spoken()[self.since:])),
                        self.spoken()[self.since:])
        # The arrow keys read it a line at a time, as it is shown.
        # Each Down's words once the reader is done with what came before:
        # the rest of say-all, the move to the top.
        self.keys("ctrl+Home")
        self.assertTrue(self.quiet(), "the reader never fell quiet")
        for _ in range(5):
            self.settle()
            self.mark()
            self.keys("Down")
            self.assertTrue(self.heard(r"\w", 10), "Down said nothing")
            self.assertTrue(self.quiet(), "the reader never fell quiet")
            lines = self.spoken()[self.since:]
            if any("one-window launcher" in line for line in lines):
                break
        else:
            self.fail("Down never came to the page's first paragraph")
        # From the top, Tab to the links until the actions' one, then follow it.
        self.keys("ctrl+Home")
        for _ in range(12):
            self.settle()
            self.mark()
            self.keys("Tab")
            lines = self.heard("link", 10)
            self.assertTrue(lines, "a link reached is not said: %s" % self.spoken()[self.since:])
            if any("twelve actions" in line for line in lines):
                break
        else:
            self.fail("the actions' link was never reached")
        self.step("The twelve actions", "Return")
        time.sleep(1)
        self.assertFalse([line for line in self.spoken()[self.since:] if "tree" in line],
                         self.spoken()[self.since:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
