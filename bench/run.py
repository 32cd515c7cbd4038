#!/usr/bin/env python3
"""Runs every benchmark of Doravel beside its reference on generated folders,
on an X server of its own, prints one table, writes bench/results.md and
draws bench/growth.png.

usage: run.py BUILD_DIR [WINDOWS_BUILD_DIR]
(Release builds with DORAVEL_BENCHMARKS=ON; the Windows one runs under Wine)"""
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (1000, 10000, 100000, 1000000)
NAME_SETS = (("mixed", "mixed names"), ("shared", "names sharing long first words"),
             ("numbered", "numbered scans"), ("ascii", "ASCII names"))
SET_SIZES = (100000, 1000000)
LOCALE = "C.UTF-8"  # for Doravel and sorted `ls` alike
STARTS = "100"  # start-ups of each program, after one that warms up: one start varies by a tenth


LOADS = []  # the machine's load average over one minute, before and after each benchmark program


def gather(cmd, env):
    """The figures a benchmark program prints, one JSON object a line."""
    LOADS.append(os.getloadavg()[0])
    out = subprocess.run(cmd, env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         text=True).stdout
    LOADS.append(os.getloadavg()[0])
    figures = {}
    for line in out.splitlines():
        if line.startswith("{"):
            figure = json.loads(line)
            figures[figure["name"]] = figure.get("seconds", figure.get("value"))
    return figures


def start_ups(paint, series, env, session_bus=False, starts=STARTS, quiet=None, idle=False):
    """First-paint times of each (name, cwd, program) of `series`, the
    programs starting in turn, so that a slow spell of the machine falls on
    all of them alike. With `session_bus`, under a D-Bus session bus of
    their own, as on a desktop: without one Qt forks to look for one. With
    `quiet`, a picture is complete once nothing has been drawn for that
    many seconds; with `idle`, once the program has also been idle for
    that while."""
    cmd = [paint] + (["--quiet", str(quiet)] if quiet else []) + (["--idle"] if idle else []) + [starts]
    for name, cwd, program in series:
        cmd += (["--"] if cmd[-1] != starts else []) + [name, cwd, *program]
    return gather((["dbus-run-session", "--"] if session_bus else []) + cmd, env)


class Display:
    """An X server of the benchmark's own."""

    def __enter__(self):
        # DORAVEL_BENCH_DISPLAY may name the display's number; else the
        # server takes a free one.
        number = os.environ.get("DORAVEL_BENCH_DISPLAY")
        where = [":" + number] if number else []
        self.server = subprocess.Popen(["Xvfb", *where, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten",
                                        "tcp"],
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        self.name = ":" + self.server.stdout.readline().decode().strip()
        return self

    def __exit__(self, *_):
        self.server.terminate()
        self.server.wait()


def linux_figures(build, root, env):
    bench = os.path.join(build, "bench")
    folder = {n: os.path.join(root, f"drive-{n}", "LocalMiKTeX 2.6", "doc", "txt") for n in SIZES}
    figures = {}
    print("Listing ...", flush=True)
    figures.update(gather([os.path.join(bench, "core_bench")], env))
    print("The window ...", flush=True)
    figures.update(gather([os.path.join(bench, "ui_bench"), "lists"], env))
    figures.update(gather([os.path.join(bench, "ui_bench"), "storm"], env))
    figures.update(gather([os.path.join(bench, "ui_bench"), "sets"], env))
    figures.update(gather([os.path.join(bench, "ui_bench"), "memory"], env))
    figures.update(gather([os.path.join(bench, "ui_bench"), "run", os.path.join(bench, "driver")], env))
    print("Start-up ...", flush=True)
    paint = os.path.join(bench, "first_paint")
    doravel = os.path.join(build, "bin", "doravel")
    reference = os.path.join(bench, "reference_window")
    empty = os.path.join(root, "cwd")
    figures.update(start_ups(paint, (("start/doravel", empty, [doravel]), ("start/controls", empty, [reference]),
                                     ("start/empty", empty, [reference, "empty"])), env, session_bus=True))
    # In a folder of a million files the list is read after the first
    # paint: nothing is drawn while it is read, so the picture is complete
    # only once the window has drawn nothing for a while and its process
    # has been idle for that while too, its list shown.
    figures.update(start_ups(paint, (("start/doravel/1000000", folder[1000000], [doravel]),
                                     ("start/controls/1000000", folder[1000000], [reference])), env,
                             session_bus=True, starts="20", quiet=0.5, idle=True))
    return figures


def windows_figures(build, root, env):
    """The Windows figures, measured under Wine in a prefix of the build's own."""
    env = dict(env, WINEPREFIX=os.path.join(build, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d")
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    subprocess.run(["wineserver", "-p"], **quiet)  # kept running, so no start-up pays for it
    subprocess.run(["wine", "wineboot"], check=True, **quiet)
    drive = os.path.join(env["WINEPREFIX"], "drive_c", "LocalMiKTeX 2.6")
    if os.path.lexists(drive):
        os.remove(drive) if os.path.islink(drive) else shutil.rmtree(drive)
    os.symlink(os.path.join(root, "drive-100000", "LocalMiKTeX 2.6"), drive)
    try:
        def z(path):
            return "Z:" + path.replace("/", "\\")
        drivers = os.path.join(root, "windows-drivers")
        os.makedirs(drivers, exist_ok=True)
        figures = gather(["wine", os.path.join(build, "bench", "win_bench.exe"),
                          z(os.path.join(root, "drive-100000", "LocalMiKTeX 2.6", "doc", "txt")), z(drivers)], env)
        # RUN in a folder of 1,000 files, as on Linux: the list RUN reads
        # again is small.
        os.remove(drive)
        os.symlink(os.path.join(root, "drive-1000", "LocalMiKTeX 2.6"), drive)
        figures.update(gather(["wine", os.path.join(build, "bench", "win_bench.exe"),
                               z(os.path.join(root, "drive-1000", "LocalMiKTeX 2.6", "doc", "txt")), z(drivers), "run"],
                              env))
        reference = os.path.join(build, "bench", "reference_window.exe")
        cwd = os.path.join(root, "cwd")
        figures.update(start_ups(env["FIRST_PAINT"], (
            ("win_start/doravel", cwd, ["wine", os.path.join(build, "bin", "doravel.exe")]),
            ("win_start/controls", cwd, ["wine", reference]),
            ("win_start/empty", cwd, ["wine", reference, "empty"])), env))
        figures.update(window_waits(build, root, env))
        return figures
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        os.remove(drive)


WAIT_SIZES = (0, 100000, 1000000)
WAIT_RUNS = 3


def window_waits(build, root, env):
    """The Windows window's longest wait, probed from another process, while
    100,000 and 1,000,000 names arrive and are shown and while they are
    clicked, and on an idle window (nothing to list): each size's window
    starts in a folder of that many *.txt names, its working folder, which it
    lists first. The runs of the sizes take turns."""
    figures = {}
    for n in WAIT_SIZES:
        folder = os.path.join(root, f"waits-{n}")
        os.makedirs(folder, exist_ok=True)
        for i in range(n):
            os.close(os.open(os.path.join(folder, f"document {i:07d}.txt"), os.O_CREAT | os.O_WRONLY, 0o644))
    for _ in range(WAIT_RUNS):
        for n in WAIT_SIZES:
            label = f"{n}" if n else "idle"
            program = subprocess.Popen(["wine", os.path.join(build, "bin", "doravel.exe")],
                                       cwd=os.path.join(root, f"waits-{n}"), env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                for name, seconds in gather(["wine", os.path.join(build, "bench", "window_waits.exe"), str(n), label],
                                            env).items():
                    figures.setdefault(name, []).extend(seconds)
            finally:
                try:
                    program.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
    return figures


def percent(samples):
    """Shares of one core: median (min–max)."""
    digits = 1 if min(samples) >= 0.001 else 3  # an idle window's share too
    return (f"{statistics.median(samples) * 100:.{digits}f}% "
            f"({min(samples) * 100:.{digits}f}–{max(samples) * 100:.{digits}f})")


def spread(samples):
    """Seconds as milliseconds: median (min–max)."""
    low, mid, high = min(samples) * 1e3, statistics.median(samples) * 1e3, max(samples) * 1e3
    return f"{mid:.1f} ms ({low:.1f}–{high:.1f})"


def main():
    build = os.path.abspath(sys.argv[1])
    windows_build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    # DORAVEL_BENCH_ROOT may name folders generate.py made already, kept.
    # Not in /tmp: the window follows every folder on its folder's path, and
    # on a shared machine /tmp changes all the time, so that an idle window
    # there would not be idle.
    kept = os.environ.get("DORAVEL_BENCH_ROOT")
    root = os.path.abspath(kept) if kept else tempfile.mkdtemp(prefix="doravel-bench-", dir=build)
    try:
        print(f"Generating folders in {root} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), root], check=True)
        for sub in ("cwd", "home", "runtime"):
            os.makedirs(os.path.join(root, sub), mode=0o700, exist_ok=True)
        env = dict(os.environ, LC_ALL=LOCALE, DORAVEL_BENCH_ROOT=root, DORAVEL_TERMINAL="none",
                   QT_QPA_PLATFORM="xcb",
                   HOME=os.path.join(root, "home"), XDG_RUNTIME_DIR=os.path.join(root, "runtime"),
                   FIRST_PAINT=os.path.join(build, "bench", "first_paint"))
        env.pop("WINEPREFIX", None)
        with Display() as display:
            env["DISPLAY"] = display.name
            f = linux_figures(build, root, env)
            if windows_build:
                print("Windows figures under Wine ...", flush=True)
                f.update(windows_figures(windows_build, root, env))
    finally:
        if not kept:
            shutil.rmtree(root, ignore_errors=True)

    med = statistics.median
    rows = []  # figure, Doravel, reference, ratio, goal (ratio or milliseconds), met

    def ratio_row(figure, ours, theirs, goal):
        ratio = med(ours) / med(theirs)
        rows.append((figure, spread(ours), spread(theirs), f"{ratio:.2f}",
                     f"≤ {goal}×" if goal else "(comparison)", ("yes" if ratio <= goal else "no") if goal else ""))

    def limit_row(figure, ours, theirs, limit_ms):
        rows.append((figure, spread(ours), spread(theirs), f"{med(ours) / med(theirs):.2f}",
                     f"≤ {limit_ms} ms at most" if limit_ms else "(comparison)",
                     ("yes" if max(ours) * 1e3 <= limit_ms else "no") if limit_ms else ""))

    ratio_row("Start-up until the window's picture is complete vs a Qt window with the same controls and no logic",
              f["start/doravel"], f["start/controls"], 1.10)
    ratio_row("Start-up to the first drawing in the window vs the same-controls window", f["start/doravel/first"],
              f["start/controls/first"], None)
    ratio_row("Start-up until the window's picture is complete vs an empty Qt window", f["start/doravel"],
              f["start/empty"], None)
    ratio_row("Start-up in a working folder of 1,000,000 files, to the first drawing, vs the same-controls window "
              "there", f["start/doravel/1000000/first"], f["start/controls/1000000/first"], 1.10)
    ratio_row("Start-up in a working folder of 1,000,000 files until its list is shown vs the same-controls window "
              "there (which reads nothing)", f["start/doravel/1000000"], f["start/controls/1000000"], None)
    for name_set, label in NAME_SETS:
        for n in SET_SIZES:
            key = f"{name_set}/{n}"
            ratio_row(f"Choosing an action until its {n:,} {label} are painted vs sorted `ls` of the same names",
                      f[f"click_to_painted/{key}"], f[f"ls/{key}"], 0.5)
        key = f"{name_set}/1000000"
        ratio_row(f"Choosing an action until its 1,000,000 {label} are painted vs the getdents64 floor of that "
                  "folder", f[f"click_to_painted/{key}"], f[f"getdents/{key}"], 1.3)
    for n in SIZES:
        ratio_row(f"Choosing an action until its {n // 2:,} files of {n:,} are painted vs sorted `ls` of the whole "
                  "folder (twice the names)", f[f"click_to_painted/{n}"], f[f"ls/{n}"], None)
    if "blocked_outside_idle" in f:
        for name_set, label in NAME_SETS:
            limit_row(f"Longest wait of the window while 1,000,000 {label} are read, seen from outside its process "
                      "(`_NET_WM_PING` every 10 ms), vs the idle window seen so",
                      f[f"blocked_outside_while_read/{name_set}/1000000"], f["blocked_outside_idle"], 16)
        limit_row("Longest wait of the window, seen from outside, in a storm of 1,000 changes at 100 a second in a "
                  "folder of 1,000,000 files vs the idle window", f["blocked_outside_in_storm"],
                  f["blocked_outside_idle"], 16)
    limit_row("Longest wait of the window's thread while 1,000,000 mixed names are read vs the idle window (a task "
              "posted every millisecond from inside the process)", f["blocked_while_read/mixed/1000000"],
              f["blocked_idle"], None if "blocked_outside_idle" in f else 16)
    limit_row("Longest wait of the window's thread in that storm vs the idle window (from inside the process)",
              f["blocked_in_storm"], f["blocked_idle"], None if "blocked_outside_idle" in f else 16)
    cpu_ratio = med(f["cpu_in_storm"]) / med(f["cpu_idle"])
    rows.append(("CPU of the window's process in that storm (the changer aside), in one core, vs the idle window",
                 percent(f["cpu_in_storm"]), percent(f["cpu_idle"]),
                 f"{cpu_ratio:.0f}" if cpu_ratio >= 100 else f"{cpu_ratio:.2f}", "≤ 10% of one core at most",
                 "yes" if max(f["cpu_in_storm"]) <= 0.10 else "no"))
    chosen_ratio = med(f["cpu_in_storm_chosen"]) / med(f["cpu_in_storm"])
    rows.append(("CPU of the window's process in that storm with the folder's other action chosen 2 s into it, so "
                 "that its 1,000,000 files are read once while they change, until the list has caught up, vs the "
                 f"storm alone (reads again: {statistics.median(f['reads_again_in_storm_chosen']):.0f})",
                 percent(f["cpu_in_storm_chosen"]), percent(f["cpu_in_storm"]), f"{chosen_ratio:.2f}",
                 "(comparison)", ""))
    for n in (100000, 1000000):
        ratio_row(f"Filling the list with {n:,} names, layout and paint done, vs reading them",
                  f[f"fill/{n}"], f[f"listing/{n}"], 0.5)
    names = f["name_bytes"]
    peak = (f["rss_peak_kib"] - f["rss_before_kib"]) * 1024
    settled = (f["rss_settled_kib"] - f["rss_before_kib"]) * 1024
    for figure, value, goal in (("Peak memory over 30 listings of 1,000,000 files, above the window's own, vs the "
                                 "names' bytes", peak, 2.0),
                                ("Memory once settled after them, above the window's own, vs the names' bytes",
                                 settled, None),
                                ("Peak memory of the whole process vs the names' bytes",
                                 f["rss_peak_kib"] * 1024, None)):
        ratio = value / names
        rows.append((figure, f"{value / 2**20:.1f} MiB", f"{names / 2**20:.1f} MiB", f"{ratio:.2f}",
                     f"≤ {goal}×" if goal else "(comparison)", ("yes" if ratio <= goal else "no") if goal else ""))
    ratio_row("RUN, key press to the driver's main, vs a Qt button that calls posix_spawn",
              f["run_key_to_driver"], f["button_key_to_driver"], 1.1)
    if "win_click_to_painted" in f:
        ratio_row("Windows (Wine): choosing an action until its 50,000 files of 100,000 are painted vs a bare "
                  "FindFirstFileExW loop keeping the same names (no keys, no sort)",
                  f["win_click_to_painted"], f["win_bare_loop"], 1.3)
        ratio_row("Windows (Wine): the same vs that loop sorting its names with CompareStringEx",
                  f["win_click_to_painted"], f["win_compare_sort"], None)
        ratio_row("Windows (Wine): start-up until the window's picture is complete vs a Win32 window with the same "
                  "controls and no logic", f["win_start/doravel"], f["win_start/controls"], 1.10)
        ratio_row("Windows (Wine): start-up until the window's picture is complete vs an empty Win32 window",
                  f["win_start/doravel"], f["win_start/empty"], None)
        ratio_row("Windows (Wine): RUN, a key press in the window until the driver's first line runs, vs a bare "
                  "button whose key press starts cmd with the same command line (CreateProcessW)", f["win_run"],
                  f["win_create_process"], 1.1)
        for n in WAIT_SIZES[1:]:
            limit_row(f"Windows (Wine): longest wait of the window, probed from another process, while {n:,} names "
                      "arrive and are shown vs the idle window", f[f"win_wait_shown/{n}"], f["win_wait_shown/idle"], 50)
            limit_row(f"Windows (Wine): longest wait of the window on each of 10 clicks in a list of {n:,} names vs "
                      "the idle window", f[f"win_wait_clicks/{n}"], f["win_wait_clicks/idle"], 50)

    header = ("| Figure | Doravel: median (min–max) | Reference: median (min–max) | Ratio | Goal | Met |\n"
              "|---|---:|---:|---:|---|---|\n")
    table = header + "".join("| " + " | ".join(row) + " |\n" for row in rows)
    growth = ("| Files | Choosing until painted | Reading (no window) | Sorted `ls` | getdents64 floor |\n"
              "|---:|---:|---:|---:|---:|\n")
    growth += "".join(f"| {n:,} | {spread(f[f'click_to_painted/{n}'])} | {spread(f[f'listing/{n}'])} | "
                      f"{spread(f[f'ls/{n}'])} | {spread(f[f'getdents/{n}'])} |\n" for n in SIZES)
    print()
    print(table)
    print(growth)

    date = datetime.date.today().isoformat()
    with open(os.path.join(HERE, "results.md"), "w") as out:
        out.write(f"# Benchmark results\n\n{date}, {os.cpu_count()} cores, {platform.machine()}, "
                  f"{platform.platform()}. Made by `./tools/bench`: every figure beside its reference, measured in "
                  "the same run on the same folder, as median (min–max) over 5 to 100 runs; 1 warm-up run of each "
                  "is left out. Start-ups, choosing an action beside sorted `ls` of the folder, and the Windows "
                  "listing and RUN take turns with their references, one run each. A row whose goal is missed "
                  f"says no. The machine's load average over one minute was {min(LOADS):.1f} to {max(LOADS):.1f} "
                  "as the benchmarks ran.\n\n")
        out.write("The growth folders hold 1,000 to 1,000,000 files, half of them `*.txt` in mixed letter case, "
                  "with names of mixed length, case and script (Latin, Cyrillic, Greek, Bengali, Tamil, Gujarati, "
                  "Chinese), and hidden files and folders. Each name set's folder, at 100,000 and 1,000,000 files, "
                  "holds only files that match `*.txt`, so that sorted `ls` lists exactly the names the document "
                  "list shows: mixed names as above; names sharing long first words (\"Collected Works of the "
                  "Society, volume V part 17.txt\"); numbered scans (`IMG_0000017.txt`); and ASCII names. "
                  "The window runs on an X server of its own (Xvfb); a start-up ends when the window's picture is "
                  "complete: the first drawing (the Damage extension) after which the window's pixels no longer "
                  "change, until nothing is drawn for 0.3 s. The Linux start-ups run under a D-Bus session bus of "
                  "their own, as on a desktop; choosing an action ends when the document list has been painted with "
                  "every name. The window's waits are measured from outside its process, by a probe that sends it "
                  "`_NET_WM_PING` every 10 ms as a window manager does and times each answer, and beside that by a "
                  "task posted to it every millisecond from another thread of its process. The CPU rows come from "
                  "runs of their own with neither probe, the window under its event loop alone, as it runs for a "
                  "user: the probes wake its thread over a thousand times a second. The storm's CPU is "
                  "the process's own, the thread that makes the changes aside. Memory is the resident set, its peak reset before the listings. "
                  "The folders lie in the build's folder, not in /tmp: the window follows every folder on its "
                  "folder's path, and on a shared machine /tmp keeps changing, so that a window there is never "
                  "idle.\n\n")
        out.write(f"Everything runs in the locale {LOCALE} (LC_ALL). There `ls` sorts by the names' bytes: it "
                  "collates nothing, so upper and lower case, accents and the digits' values play no part in its order. Doravel "
                  "sorts as the desktop's file managers do, by the collation keys of the locale (ICU's root order "
                  "here: numbers by value, case aside, accents beside their letters), built once a name. The "
                  "getdents64 floor reads every name of the folder into one buffer and does nothing else.\n\n")
        if windows_build:
            out.write("The rows marked Windows are the Windows build under Wine on this Linux machine, against "
                      "references run under Wine in the same run: they say how Doravel's own work compares with "
                      "the bare system calls, not how fast Windows itself is.\n\n")
        out.write(table + "\n## Growth\n\n" + growth + "\n![Growth](growth.png)\n")

    data = os.path.join(tempfile.gettempdir(), "doravel-growth.dat")
    with open(data, "w") as out:
        for n in SIZES:
            out.write(f"{n} " + " ".join(str(med(f[k]) / n * 1e9) for k in (
                f"click_to_painted/{n}", f"listing/{n}", f"ls/{n}", f"getdents/{n}")) + "\n")
    script = f"""set terminal pngcairo size 720,420 font 'DejaVu Sans,10'
set output '{os.path.join(HERE, "growth.png")}'
set title 'One folder: time per file'
set logscale xy
set xrange [700:1500000]
set xtics ('1,000' 1000, '10,000' 10000, '100,000' 100000, '1,000,000' 1000000)
set xlabel 'files in the folder'
set ylabel 'ns per file (log scale)'
set key top right
set grid
plot '{data}' using 1:2 with linespoints lw 2 title 'choosing an action until painted', \\
     '' using 1:3 with linespoints lw 2 title 'reading the listing, no window', \\
     '' using 1:4 with linespoints lw 2 title 'sorted ls (whole process)', \\
     '' using 1:5 with linespoints lw 2 title 'getdents64 floor'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)
    print("Wrote bench/results.md and bench/growth.png")


if __name__ == "__main__":
    main()
