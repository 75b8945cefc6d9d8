#!/usr/bin/env python3
"""How soon after its second a cue is heard: the running program through two scheduled reminders (ten cues), and,
in the same run and on the same sink, the desktop's own players started at a full second with the same file
(`paplay`, and `pw-play` where PipeWire serves). Prints one table row per player.

The onset is the wall-clock time of the first loud sample on the null sink's monitor (tests/e2e/desktop.py's
Recorder) less the second the sound was due at: the program's own second (its shifted clock) for its cues, the
real one for the players. The recording path's own delay is in every row alike.

Usage (on a desktop stack of scripts/services.sh, as bench/bench_onsets.sh sets up):
    bench_onsets.py PROGRAM_DIR
"""

import argparse
import datetime as dt
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from onset_tally import OnsetTally, onset_ms  # noqa: E402
from desktop import (STACK, Program, Recorder, Session, reference_to_epoch, settings_bytes,  # noqa: E402
                     wait_for)

# Each reminder's cues, as offsets from its hour: the prelude at hh:53, the bells at hh:55, hh+1:00, :05, :10.
CUES = [(0, 53), (0, 55), (1, 0), (1, 5), (1, 10)]


def player_onset(recorder, command, path):
    """Starts `command path` at the next full second but one, and returns its onset after that second."""
    due = math.floor(time.time()) + 2
    time.sleep(max(0.0, due - time.time()))
    process = subprocess.Popen([*command, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    result = onset_ms(recorder, due)
    process.wait(10)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program_dir")
    args = parser.parse_args()

    players = [("paplay", ["paplay"])]
    if STACK == "wayland" and shutil.which("pw-play"):
        players.append(("pw-play", ["pw-play"]))

    session = Session()
    session.start()
    recorder = Recorder()
    day = dt.date(2025, 3, 13)
    weekday = (day.weekday() + 1) % 7
    hours = (14, 16)
    program = Program(args.program_dir, settings=settings_bytes(ticked=[(weekday, h) for h in hours]),
                      short_sounds=True)
    prelude = os.path.join(program.root, "tones", "prelude.wav")
    bell = os.path.join(program.root, "tones", "bell.wav")
    ref = lambda h, m, s: reference_to_epoch(day.year, day.month, day.day, h, m, s)  # noqa: E731
    tally = OnsetTally(["VLM"] + [name for name, _ in players])
    note = tally.note

    try:
        program.set_reference_now(ref(hours[0], 52, 50))
        program.start()
        wait_for(lambda: program.log_matches(r"vlm\.tick: tick"), 10, what="the first tick")
        first = True
        for hour in hours:
            for i, (hour_offset, minute) in enumerate(CUES):
                due = ref(hour + hour_offset, minute, 0)
                if not first:
                    program.set_reference_now(due - 8, keep_phase=True)
                first = False
                note("VLM", onset_ms(recorder, due - program.offset))
                # The same file, from the players, while the program waits for its next cue.
                time.sleep(1.2)
                for name, command in players:
                    note(name, player_onset(recorder, command, prelude if i == 0 else bell))
            wait_for(lambda: not program.window_visible(), 5, what="the window to hide")
        lines = program.log_lines()
    finally:
        program.cleanup()
        recorder.stop()
        session.stop()

    tally.print_table(STACK, "VLM")
    # What the program's part of its onset is made of: how late its tick came after the second, and how long the
    # Play of a readied cue took.
    readied = [float(m.group(1)) for m in (re.search(r"start readied .* ([\d.]+) ms after Play", line)
                                           for line in lines) if m]
    cue_ticks = [i for i, line in enumerate(lines) if re.search(r"cue (\d+ )?plays ", line)]
    late = []
    for i in cue_ticks:
        for line in reversed(lines[:i]):
            m = re.search(r"tick .* late (\d+) ms", line)
            if m:
                late.append(int(m.group(1)))
                break
    print(f"cues readied ahead: {len(readied)} of {len(cue_ticks)}; Play of a readied cue: median "
          f"{statistics.median(readied) if readied else float('nan'):.2f} ms; its tick after the second: median "
          f"{statistics.median(late) if late else float('nan'):.0f} ms ({' '.join(map(str, late))})")
    return 1 if tally.any_missed() else 0


if __name__ == "__main__":
    sys.exit(main())
