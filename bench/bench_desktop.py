#!/usr/bin/env python3
"""The running program on the real desktop stack: one full scheduled reminder, then idle minutes with the window
hidden. Prints a table of tick lateness, cue onsets, missed cues, start-up time, memory and CPU.

The timed copy logs every tick, which a user's copy doesn't. So a second copy runs beside it as users run it, without
diagnostics, through the same reminder with silent sounds (it opens and plays them just the same), and a bare Qt tray
program (bench/bare_tray.cpp: a hidden window with a Chinese label, a tray icon, a one-second timer) runs beside both.
All three start together on the same desktop under the same shifted clock; the idle CPU and memory of each are
measured over the same minutes, the bare program's as the reference for the program's own.

Usage (on a desktop stack of scripts/services.sh, as bench/bench_desktop.sh sets up):
    bench_desktop.py PROGRAM_DIR [--idle-minutes N] [--bare PATH]
"""

import argparse
import datetime as dt
import os
import re
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from desktop import (STACK, Program, Recorder, Session, reference_to_epoch, run, settings_bytes,  # noqa: E402
                     wait_for)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def cpu_ns(pid):
    """CPU time the process has used, to the nanosecond: the sum over its threads (none of them ends while idle)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        with open(f"/proc/{pid}/task/{task}/schedstat") as f:
            total += int(f.read().split()[0])
    return total


def memory_kib(pid):
    """Resident and proportional set size of the process, in KiB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("Rss", "Pss"):
                values[name] = int(rest.split()[0])
    return values["Rss"], values["Pss"]


# What a process's resident memory is made of, by the file each mapping comes from (the first pattern that matches).
MEMORY_PARTS = [
    ("Qt Widgets", r"libQt6Widgets"),
    ("Qt Core, Gui, DBus and the platform plugins",
     r"libQt6|qt6/plugins/(platforms|wayland|platformthemes|platforminput)"),
    ("image format plugins and libjpeg", r"imageformats|libjpeg"),
    ("libpulse and its libraries", r"pulse|libasyncns"),
    ("libsndfile and its codecs", r"libsndfile|libFLAC|libvorbis|libogg|libopus|libmp3lame|libmpg123"),
    ("fonts and fontconfig's caches", r"/fonts/|fontconfig"),
    ("heap, stacks and other anonymous memory", r"^\[(heap|anon|stack)\]$"),
    ("pixels shared with the display server", r"memfd:|wayland-shm|qt-shm|SYSV"),
    ("the program's own code", r"/VLM$|/bare_tray$"),
    ("other libraries (C and C++ runtime, X11 and xcb, glib, ICU, freetype, GL dispatch, ...)", r""),
]


def memory_parts_kib(pid):
    """Resident KiB of the process by MEMORY_PARTS."""
    parts = dict.fromkeys((label for label, _ in MEMORY_PARTS), 0)
    label = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            mapping = re.match(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$", line)
            if mapping:
                name = mapping.group(1) or "[anon]"
                label = next(label for label, pattern in MEMORY_PARTS if re.search(pattern, name))
            elif line.startswith("Rss:"):
                parts[label] += int(line.split()[1])
    return parts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    parser.add_argument("--idle-minutes", type=float, default=10)
    parser.add_argument("--bare", help="the bare Qt tray program (build/bench/bare_tray by default)")
    args = parser.parse_args()
    bare_path = args.bare or os.path.join(os.path.dirname(os.path.abspath(args.program_dir)), "bench", "bare_tray")

    session = Session()
    session.start()
    recorder = Recorder()
    day = dt.date(2025, 3, 13)
    weekday = (day.weekday() + 1) % 7
    program = Program(args.program_dir, settings=settings_bytes(ticked=[(weekday, 14)]), short_sounds=True)
    # The shifted clock is read from its file at most once a second rather than at every clock reading, a cost
    # that no program has outside the benchmark; the clock moves here seconds before each cue.
    program.extra_env.update({"FAKETIME_NO_CACHE": "0", "FAKETIME_CACHE_DURATION": "1"})
    quiet = Program(args.program_dir, settings=settings_bytes(ticked=[(weekday, 14)]), short_sounds=True)
    quiet.clock_file = program.clock_file
    quiet.extra_env.update(program.extra_env, QT_LOGGING_RULES="vlm.*=false")
    for tone in os.listdir(os.path.join(quiet.root, "tones")):
        path = os.path.join(quiet.root, "tones", tone)
        run("sox", path, os.path.join(quiet.root, "silent.wav"), "vol", "0")
        os.replace(os.path.join(quiet.root, "silent.wav"), path)
    ref = lambda h, m, s: reference_to_epoch(day.year, day.month, day.day, h, m, s)  # noqa: E731
    bare = None
    try:
        program.set_reference_now(ref(14, 52, 50))
        program.start()
        quiet.start()
        # The same environment and shifted clock as the quiet copy's.
        bare_env = quiet.environment()
        bare = subprocess.Popen([bare_path], env=bare_env, cwd=program.root, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        wait_for(lambda: program.log_matches(r"vlm\.tick: tick"), 10, what="the first tick")

        cues = [(14, 53, 0), (14, 55, 0), (15, 0, 0), (15, 5, 0), (15, 10, 0)]
        onsets, missed = [], 0
        for i, (h, m, s) in enumerate(cues):
            if i > 0:
                program.set_reference_now(ref(h, m, s) - 6, keep_phase=True)
            due_wall = ref(h, m, s) - program.offset
            onset = recorder.onset_after(due_wall - 0.5, within=2.5)
            if onset is None:
                missed += 1
            else:
                onsets.append((onset - due_wall) * 1000)
        wait_for(lambda: not program.window_visible() and not quiet.window_visible(), 5,
                 what="the windows to hide")

        pids = (quiet.process.pid, bare.pid, program.process.pid)
        idle_start, cpu_start = time.monotonic(), [cpu_ns(pid) for pid in pids]
        time.sleep(args.idle_minutes * 60)
        idle_ns = (time.monotonic() - idle_start) * 1e9
        cpu_share = [(cpu_ns(pid) - start) / idle_ns * 100 for pid, start in zip(pids, cpu_start)]
        (rss, pss), (bare_rss, bare_pss), (timed_rss, timed_pss) = [
            [kib / 1024 for kib in memory_kib(pid)] for pid in pids]
        hidden = not program.window_visible() and not quiet.window_visible()
        parts, bare_parts = memory_parts_kib(quiet.process.pid), memory_parts_kib(bare.pid)

        lines = program.log_lines()
        late = [int(m.group(1)) for m in (re.search(r"tick .* late (\d+) ms", line) for line in lines) if m]
        process_time = lambda pattern: next(float(re.search(r"\+\s*([\d.]+)", line).group(1))  # noqa: E731
                                            for line in lines if re.search(pattern, line))
        started, first_tick = process_time(r"vlm\.window: started"), process_time(r"vlm\.tick: tick")
        # The first tick comes a second after start by design; the rest aim just after each full second.
        late = late[1:]
    finally:
        if bare:
            bare.terminate()
            bare.wait(5)
        quiet.cleanup()
        program.cleanup()
        recorder.stop()
        session.stop()

    rows = [
        ("desktop stack", STACK, "", ""),
        ("ticks measured", f"{len(late)}", "", ""),
        ("tick lateness after the second, median", f"{statistics.median(late):.0f} ms", "", "< 10 ms"),
        ("tick lateness, 99th percentile", f"{percentile(late, 99):.0f} ms", "", ""),
        ("tick lateness, worst", f"{max(late):.0f} ms", "", ""),
        ("cue onsets on the sink after their second", " ".join(f"{o:.0f}" for o in onsets) + " ms", "", "< 50 ms"),
        ("missed cues", f"{missed}", "", "0"),
        ("start-up until the window is up", f"{started * 1000:.0f} ms", "", "< 300 ms"),
        ("start-up until the first tick", f"{first_tick * 1000:.0f} ms", "", "(1 s by design)"),
        (f"resident memory (RSS) after {args.idle_minutes:g} idle minutes", f"{rss:.1f} MB", f"{bare_rss:.1f} MB",
         "≤ 34 MB"),
        ("proportional share (PSS), all three running", f"{pss:.1f} MB", f"{bare_pss:.1f} MB", ""),
        ("CPU share while idle, window hidden", f"{cpu_share[0]:.3f} % of one core",
         f"{cpu_share[1]:.3f} % of one core", "< 0.1 %, ≤ bare"),
        ("the timed copy (diagnostics on): idle CPU, RSS",
         f"{cpu_share[2]:.3f} %, {timed_rss:.1f} MB", "", ""),
        ("windows hidden while idle", "yes" if hidden else "NO", "", "yes"),
    ]
    width = max(len(r[0]) for r in rows)
    print(f"| {'measure'.ljust(width)} | VLM | bare Qt tray program | goal |")
    print(f"|{'-' * (width + 2)}|---|---|---|")
    for name, value, bare_value, goal in rows:
        print(f"| {name.ljust(width)} | {value} | {bare_value} | {goal} |")
    print()
    print("| resident memory by part | VLM | bare Qt tray program | difference |")
    print("|---|---|---|---|")
    for label, _ in MEMORY_PARTS:
        print(f"| {label} | {parts[label] / 1024:.2f} MB | {bare_parts[label] / 1024:.2f} MB | "
              f"{(parts[label] - bare_parts[label]) / 1024:+.2f} MB |")
    return 0 if missed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
