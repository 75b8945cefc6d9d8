"""The onsets of several players after the seconds they were due, and their table: shared by the onset benchmarks."""

import statistics


def onset_ms(recorder, due):
    """How long after the wall-clock second `due` the recorder heard a sound begin, in ms; None if it heard none."""
    onset = recorder.onset_after(due - 0.5, within=2.5)
    return None if onset is None else (onset - due) * 1000


class OnsetTally:
    def __init__(self, names):
        self.onsets = {name: [] for name in names}
        self.missed = {name: 0 for name in names}

    def note(self, name, value):
        if value is None:
            self.missed[name] += 1
        else:
            self.onsets[name].append(value)

    def any_missed(self):
        return any(self.missed.values())

    def print_table(self, stack, program_name):
        print("| stack | player | cues | median onset | best | worst | missed |")
        print("|---|---|---|---|---|---|---|")
        for name, values in self.onsets.items():
            if values:
                print(f"| {stack} | {name} | {len(values)} | {statistics.median(values):.1f} ms "
                      f"| {min(values):.1f} ms | {max(values):.1f} ms | {self.missed[name]} |")
            else:
                print(f"| {stack} | {name} | 0 | - | - | - | {self.missed[name]} |")
        print("VLM onsets (ms): " + " ".join(f"{v:.1f}" for v in self.onsets[program_name]))
