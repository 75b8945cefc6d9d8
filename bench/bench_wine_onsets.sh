#!/usr/bin/env bash
# Bell onsets of the Windows program under Wine beside paplay, on the x11 stack of scripts/services.sh:
#   bench/bench_wine_onsets.sh [PRESSES]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VLM_WIN32_BUILD_DIR:-$root/build-win32}
if ! "$root/scripts/wine-run.sh" --runs-32bit; then
    build=${VLM_WIN64_BUILD_DIR:-$root/build-win64}
fi
[ -f "$build/program/VLM.exe" ] || { echo "no $build/program/VLM.exe: run scripts/build-windows.sh first" >&2; exit 1; }
source "$root/scripts/services.sh"
trap stop_services EXIT
start_services x11
start_wine
python3 "$root/bench/bench_wine_onsets.py" "$build/program" "${1:-10}"
