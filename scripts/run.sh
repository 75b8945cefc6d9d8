#!/usr/bin/env bash
# Installs what is needed, builds and starts the program from its ready folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VLM_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$build/program/VLM"
