"""Waiting on a desktop session's programs, for the tests that drive one
through the accessibility bus."""

import subprocess
import time

from gi.repository import GLib


def wait_for(find, seconds):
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


def end(process):
    """`process` ended: asked first, then killed."""
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)
