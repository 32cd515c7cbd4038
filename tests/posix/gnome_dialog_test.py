#!/usr/bin/python3
"""A message box on GNOME's window manager, on X11 and on Wayland, stands
over the window it belongs to. Runs on an X server and a D-Bus session of
its own (on_xvfb.sh, dbus-run-session); on Wayland, GNOME's compositor runs
nested in a window of that X server. RUN, pressed through the
accessibility bus with nothing chosen, opens the box.

usage: gnome_dialog_test.py DORAVEL_PROGRAM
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
from desktop_waits import end

DORAVEL = os.path.abspath(sys.argv.pop(1))


def wait_for(find, seconds=15.0):
    return desktop_waits.wait_for(find, seconds)


def geometry(window):
    """The window's left, top, width and height on the X screen."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10).stdout
    return [int(re.search(r"%s:\s+(-?\d+)" % field, info).group(1))
            for field in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]


@unittest.skipIf(shutil.which("mutter") is None, "mutter is not installed")
class OnGnome(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.runtime = os.path.join(self.folder.name, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.log = os.path.join(self.folder.name, "mutter.log")

    def start_mutter(self, *arguments):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, MUTTER_DEBUG="placement")
        with open(self.log, "w") as log:
            mutter = subprocess.Popen(["mutter", "--sm-disable"] + list(arguments), env=env,
                                      stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.addCleanup(end, mutter)
        return mutter

    def mutter_log(self):
        with open(self.log, errors="replace") as f:
            return f.read()

    def open_box(self, platform, **env):
        """Doravel's window, then its message box for RUN with nothing chosen."""
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM=platform,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", **env)
        doravel = subprocess.Popen([DORAVEL], cwd=self.folder.name, env=env, stdin=subprocess.DEVNULL)
        self.addCleanup(end, doravel)

        def run_button():
            desktop = pyatspi.Registry.getDesktop(0)
            for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
                if app is not None and app.get_process_id() == doravel.pid:
                    found = pyatspi.findDescendant(app, lambda n: n.getRoleName() == "push button" and n.name == "RUN")
                    if found is not None:
                        return found
            return None

        run = wait_for(run_button, 30)
        self.assertIsNotNone(run, "no window with RUN")
        run.queryAction().doAction(0)
        return doravel

    def test_on_x11_the_box_is_centred_on_the_window(self):
        self.start_mutter("--x11", "--replace")
        self.assertTrue(wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True, timeout=10).stdout),
            "mutter did not start: " + self.mutter_log()[-500:])
        self.open_box("xcb")

        def windows():
            # The window and the box, both named after the program.
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Doravel"],
                                   capture_output=True, text=True, timeout=10).stdout.split()
            return found if len(found) == 2 else None

        both = wait_for(windows)
        self.assertTrue(both, "no message box")

        def apart():
            """How far the box's middle is from the window's, across and down."""
            window, box = sorted((geometry(w) for w in both), key=lambda g: -g[2] * g[3])
            return (box[0] + box[2] / 2 - window[0] - window[2] / 2, box[1] + box[3] / 2 - window[1] - window[3] / 2)

        # Where it comes to rest: the window manager may take a moment to
        # give the box its frame. RUN is pressed as the window appears,
        # often before Qt has heard where mutter put it.
        centred = wait_for(lambda: abs(apart()[0]) <= 2 and abs(apart()[1]) <= 24, 5)  # title bars apart
        self.assertTrue(centred, "the box's middle is %s from the window's" % (apart(),))

    def test_on_wayland_gnome_places_the_box_over_the_window(self):
        self.start_mutter("--nested", "--wayland", "--no-x11", "--wayland-display=doravel-test")
        socket = os.path.join(self.runtime, "doravel-test")
        if not wait_for(lambda: os.path.exists(socket)):
            self.skipTest("mutter cannot run nested here: " + self.mutter_log()[-500:])
        self.open_box("wayland", WAYLAND_DISPLAY="doravel-test")
        # Mutter numbers windows as they come: the window, then the box.
        placed = wait_for(lambda: re.findall(r"PLACEMENT: (?:Placing|Centered) window (W\d+)(.*)", self.mutter_log())
                          if len(re.findall(r"Placing window", self.mutter_log())) >= 2 else None)
        self.assertTrue(placed, "no message box: " + self.mutter_log()[-500:])
        box = [name for name, _ in placed][-1]
        self.assertTrue(wait_for(lambda: re.search(r"Centered window %s over transient parent" % box,
                                                   self.mutter_log()), 5), self.mutter_log()[-800:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
