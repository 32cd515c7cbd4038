#!/usr/bin/env python3
"""Runs every benchmark of Doravel beside its reference on generated folders,
prints one table, writes bench/results.md and draws bench/growth.png.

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
SIZES = (1000, 10000, 100000)
REPETITIONS = "7"


def run(cmd, env, cwd, **kw):
    return subprocess.run(cmd, env=env, cwd=cwd, check=True, capture_output=True, text=True, **kw)


def gbench(binary, pattern, env, cwd):
    """Median real time (seconds) and counters of each benchmark."""
    out = run([binary, "--benchmark_format=json", f"--benchmark_repetitions={REPETITIONS}",
               "--benchmark_report_aggregates_only=true", f"--benchmark_filter={pattern}"], env, cwd).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            sys.exit(f"{b['run_name']}: {b.get('error_message')}")
        results[b["run_name"]] = dict(b, seconds=b["real_time"] * scale[b["time_unit"]])
    return results


def hyperfine(commands, env, cwd, runs=15):
    """Median wall time (seconds) of each whole command, no shell between."""
    with tempfile.NamedTemporaryFile(suffix=".json") as export:
        run(["hyperfine", "-N", "--warmup", "3", "--runs", str(runs), "--export-json", export.name, *commands],
            env, cwd)
        return [r["median"] for r in json.load(open(export.name))["results"]]


def peak_memory_kib(command, env, cwd, runs=7):
    samples = []
    for _ in range(runs):
        err = run(["/usr/bin/time", "-f", "%M", *command], env, cwd).stderr
        samples.append(int(err.strip().splitlines()[-1]))
    return statistics.median(samples)


def windows_figures(build, root):
    """The Windows rows, measured under Wine in a prefix of the build's own,
    each beside its reference in the same process."""
    env = dict(os.environ, WINEPREFIX=os.path.join(build, "wineprefix"), WINEDEBUG="-all",
               WINEDLLOVERRIDES="winemenubuilder.exe=d")
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    # A display of its own for the window.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    env["DISPLAY"] = ":" + xvfb.stdout.readline().decode().strip()
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    subprocess.run(["wineserver", "-p"], **quiet)  # none of this script's pipes kept open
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
        out = subprocess.run(["wine", os.path.join(build, "bench", "win_bench.exe"),
                              z(os.path.join(root, "drive-100000", "LocalMiKTeX 2.6", "doc", "txt")),
                              z(os.path.join(root, "drive-1000", "LocalMiKTeX 2.6", "doc", "txt")), z(drivers)],
                             env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=True).stdout
        return json.loads(out.strip().splitlines()[-1])
    finally:
        subprocess.run(["wineserver", "-k"], **quiet)
        os.remove(drive)
        xvfb.terminate()


def quoted(path):
    return "'" + path.replace("'", "'\\''") + "'"


def main():
    build = os.path.abspath(sys.argv[1])
    bench_bin = os.path.join(build, "bench")
    root = tempfile.mkdtemp(prefix="doravel-bench-")
    try:
        print(f"Generating folders in {root} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), root], check=True)
        cwd = os.path.join(root, "cwd")
        os.makedirs(cwd)
        env = dict(os.environ, DORAVEL_BENCH_ROOT=root, QT_QPA_PLATFORM="offscreen", DORAVEL_TERMINAL="none",
                   DORAVEL_BENCH_DRIVER_DIR=os.path.join(bench_bin, "driver"))
        env.pop("WINEPREFIX", None)
        folder = {n: os.path.join(root, f"drive-{n}", "LocalMiKTeX 2.6", "doc", "txt") for n in SIZES}

        print("In-process benchmarks ...", flush=True)
        core = gbench(os.path.join(bench_bin, "core_bench"), ".", env, cwd)
        ui = gbench(os.path.join(bench_bin, "ui_bench"), ".", env, cwd)

        print("Whole-process timings ...", flush=True)
        list_folder = os.path.join(bench_bin, "list_folder")
        processes = {}
        for n in SIZES:
            processes[n] = hyperfine(
                [f"{quoted(list_folder)} {quoted(folder[n])} '*.txt'",
                 f"find {quoted(folder[n])} -maxdepth 1 -type f -iname '*.txt'"], env, cwd)
        minimal = os.path.join(bench_bin, "minimal_window")
        startup = hyperfine([os.path.join(bench_bin, "doravel_startup"), minimal, f"{minimal} label"],
                            env, cwd, runs=20)
        memory = [peak_memory_kib([os.path.join(bench_bin, p)], env, cwd)
                  for p in ("doravel_startup", "minimal_window")]
        windows = None
        if len(sys.argv) > 2:
            print("Windows figures under Wine ...", flush=True)
            windows = windows_figures(os.path.abspath(sys.argv[2]), root)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    listing = {n: core[f"BM_Listing/{n}"] for n in SIZES}
    bare = {n: core[f"BM_BareReaddir/{n}"]["seconds"] for n in SIZES}
    big = listing[100000]
    per_file = {n: listing[n]["seconds"] / n for n in SIZES}
    fill = ui["BM_FillList/100000"]
    held = big["entry_bytes"] + max(fill["view_bytes"], 0)

    def ms(s):
        return f"{s * 1e3:.2f} ms"

    rows = [
        ("1. Listing 100,000 files vs bare readdir", ms(big["seconds"]), ms(bare[100000]),
         big["seconds"] / bare[100000], 3.0),
        ("1. Listing 100,000 files vs a bare loop making the same collation keys and sorting",
         ms(big["seconds"]), ms(core["BM_BareReaddirKeysSort/100000"]["seconds"]),
         big["seconds"] / core["BM_BareReaddirKeysSort/100000"]["seconds"], 1.3),
        ("1. Listing 100,000 files (process) vs find", ms(processes[100000][0]), ms(processes[100000][1]),
         processes[100000][0] / processes[100000][1], 1.0),
        ("2. Time per file, 100,000 vs 1,000 files", f"{per_file[100000] * 1e9:.0f} ns",
         f"{per_file[1000] * 1e9:.0f} ns", per_file[100000] / per_file[1000], 1.5),
        ("3. Choosing an action (100,000 files) vs one listing", ms(core["BM_ChooseAction/100000"]["seconds"]),
         ms(big["seconds"]), core["BM_ChooseAction/100000"]["seconds"] / big["seconds"], 1.1),
        ("4. Filling the list (100,000 files) vs the listing", ms(fill["seconds"]), ms(big["seconds"]),
         fill["seconds"] / big["seconds"], 0.5),
        ("4. Memory of 50,000 entries vs their names' bytes", f"{held / 1024:.0f} KiB",
         f"{big['name_bytes'] / 1024:.0f} KiB", held / big["name_bytes"], 3.0),
        ("5. RUN (1,000 files) vs posix_spawn + listing", ms(core["BM_Run/1000"]["seconds"]),
         ms(core["BM_SpawnAndList/1000"]["seconds"]),
         core["BM_Run/1000"]["seconds"] / core["BM_SpawnAndList/1000"]["seconds"], 1.5),
        ("6. Start-up wall time vs a minimal Qt window", ms(startup[0]), ms(startup[1]), startup[0] / startup[1], 1.2),
        ("6. (for comparison) Start-up vs a minimal window with one label", ms(startup[0]), ms(startup[2]),
         startup[0] / startup[2], 1.2),
        ("6. Start-up peak memory vs a minimal Qt window", f"{memory[0] / 1024:.1f} MiB", f"{memory[1] / 1024:.1f} MiB",
         memory[0] / memory[1], 1.2),
    ]
    if windows:
        rows += [
            ("7. Windows (Wine): listing 100,000 files vs a bare FindFirstFileExW loop", ms(windows["listing"]),
             ms(windows["bare"]), windows["listing"] / windows["bare"], 3.0),
            ("7. Windows (Wine): listing 100,000 files vs that loop making the same collation keys and sorting",
             ms(windows["listing"]), ms(windows["bare_keys"]), windows["listing"] / windows["bare_keys"], 1.3),
            ("7. Windows (Wine): RUN (1,000 files) vs CreateProcessW + listing", ms(windows["run"]),
             ms(windows["spawn_and_list"]), windows["run"] / windows["spawn_and_list"], 1.5),
            ("7. Windows (Wine): filling the list (100,000 files) vs the listing",
             ms(max(windows["choose"] - windows["drive_listing"], 0)), ms(windows["drive_listing"]),
             max(windows["choose"] - windows["drive_listing"], 0) / windows["drive_listing"], 0.5),
        ]
    header = "| Figure | Doravel | Reference | Ratio | Goal | Met |\n|---|---:|---:|---:|---:|---|\n"
    table = header + "".join(f"| {f} | {d} | {r} | {x:.2f} | ≤ {g} | {'yes' if x <= g else 'no'} |\n"
                             for f, d, r, x, g in rows)
    growth = "| Files | Listing | Bare readdir | Listing (process) | find (process) |\n|---:|---:|---:|---:|---:|\n"
    growth += "".join(f"| {n:,} | {ms(listing[n]['seconds'])} | {ms(bare[n])} | {ms(processes[n][0])} | "
                      f"{ms(processes[n][1])} |\n" for n in SIZES)
    print()
    print(table)
    print(growth)

    date = datetime.date.today().isoformat()
    with open(os.path.join(HERE, "results.md"), "w") as out:
        out.write(f"# Benchmark results\n\n{date}, {os.cpu_count()} cores, {platform.machine()}, "
                  f"{platform.platform()}. Medians of {REPETITIONS} in-process repetitions (Google Benchmark) "
                  "and of 15 to 20 whole-process runs (hyperfine, /usr/bin/time); each reference is measured "
                  "in the same run on the same folder. Made by `./tools/bench`.\n\n")
        out.write("The listing sorts as the desktop's file managers do, by the collation keys of the user's "
                  "locale (ICU, numbers by value, case aside); making a key costs about as much per name as "
                  "reading the folder, so against a bare readdir the listing may take up to 3 times as long. "
                  "Its fair reference is the bare loop that makes the same keys and sorts.\n\n")
        if windows:
            out.write("The rows marked Windows are the Windows build under Wine on this Linux machine, against "
                      "references run under Wine in the same process: they say how Doravel's own work compares "
                      "with the bare system calls, not how fast Windows itself is.\n\n")
        out.write(table + "\n## Growth\n\n" + growth + "\n![Growth](growth.png)\n")

    data = os.path.join(tempfile.gettempdir(), "doravel-growth.dat")
    with open(data, "w") as out:
        for n in SIZES:
            out.write(f"{n} {per_file[n] * 1e9} {bare[n] / n * 1e9} {processes[n][0] / n * 1e9} "
                      f"{processes[n][1] / n * 1e9}\n")
    script = f"""set terminal pngcairo size 720,420 font 'DejaVu Sans,10'
set output '{os.path.join(HERE, "growth.png")}'
set title 'Listing one folder: time per file'
set logscale xy
set xrange [700:150000]
set xtics ('1,000' 1000, '10,000' 10000, '100,000' 100000)
set xlabel 'files in the folder'
set ylabel 'ns per file (log scale)'
set key top right
set grid
plot '{data}' using 1:2 with linespoints lw 2 title 'Doravel (in process)', \\
     '' using 1:3 with linespoints lw 2 title 'bare readdir loop', \\
     '' using 1:4 with linespoints lw 2 title 'Doravel listing (whole process)', \\
     '' using 1:5 with linespoints lw 2 title 'find -iname (whole process)'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    os.remove(data)
    print("Wrote bench/results.md and bench/growth.png")


if __name__ == "__main__":
    main()
