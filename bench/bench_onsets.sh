#!/usr/bin/env bash
# Cue onsets after their second, the program beside paplay (and pw-play), on each sound server of
# scripts/services.sh: PulseAudio (the x11 stack) and PipeWire (the wayland stack), or the stacks named:
#   bench/bench_onsets.sh [STACK...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VLM_BUILD_DIR:-$root/build}
status=0
for stack in "${@:-x11 wayland}"; do
    for one in $stack; do
        (
            source "$root/scripts/services.sh"
            trap stop_services EXIT
            start_services "$one"
            python3 "$root/bench/bench_onsets.py" "$build/program"
        ) || status=1
    done
done
exit $status
