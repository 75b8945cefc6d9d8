#!/usr/bin/env python3
"""How soon after its second the Windows program's bell is heard under Wine: "立即Vellimor" pressed early in a
second rings its first bell two seconds later; pressed again, the immediate reminder starts over. Ten presses, and
beside them, in the same run, `paplay` of the same file started at a full second on the same sink.

The program runs on the real clock (Wine's can't be shifted) with a short tone for its bells, so that each onset
starts from silence. Usage (as bench/bench_wine_onsets.sh sets it up):
    bench_wine_onsets.py PROGRAM_DIR [PRESSES]
"""

import math
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "win32"))
import desktop  # noqa: E402
import e2e_win32_test as wine  # noqa: E402
from onset_tally import OnsetTally, onset_ms  # noqa: E402
from desktop import Recorder, Session, run, settings_bytes, wait_for  # noqa: E402


def main():
    program_dir = sys.argv[1]
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    session = Session()
    session.start()
    wine.prepare_prefix()
    program = wine.WineProgram(program_dir, settings=settings_bytes())
    tone = program.top + "-tone.wav"
    run("sox", "-n", "-r", "22050", "-c", "1", "-b", "16", tone, "synth", "0.6", "sine", "880", "vol", "0.5")
    for name in ("bell1.wav", "bell3.wav"):
        os.unlink(os.path.join(program.dir, name))
        os.symlink(tone, os.path.join(program.dir, name))
    recorder = Recorder()
    tally = OnsetTally(["VLM under Wine", "paplay"])
    note = tally.note

    try:
        program.start()
        wait_for(program.window_visible, 30, what="the window to show")
        wait_for(lambda: not program.window_visible(), 5, what="the window to hide after the first tick")
        for _ in range(presses):
            if not program.window_visible():
                program.click_tray(1)
                wait_for(program.window_visible, 5, what="the window")
                time.sleep(0.5)
            # Pressed early in a second, so the click's own delay can't carry it into the next one.
            while time.time() % 1 > 0.3 or time.time() % 1 < 0.05:
                time.sleep(0.01)
            clicked = time.time()
            program.click_in_window(*wine.RING_NOW)
            note("VLM under Wine", onset_ms(recorder, int(clicked) + 2))
            time.sleep(0.5)
            due = math.floor(time.time()) + 2
            time.sleep(max(0.0, due - time.time()))
            player = subprocess.Popen(["paplay", tone], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            note("paplay", onset_ms(recorder, due))
            player.wait(10)
        late = program.tick_lateness_ms()
        readied = len(program.log_matches(r"prepare "))
    finally:
        program.stop()
        program.cleanup()
        os.unlink(tone)
        recorder.stop()
        session.stop()

    tally.print_table(f"Wine, {desktop.STACK}", "VLM under Wine")
    if late:
        print(f"cues readied ahead (log): {readied}; tick after the second: median {statistics.median(late)} ms")
    return 1 if tally.any_missed() else 0


if __name__ == "__main__":
    sys.exit(main())
