#!/usr/bin/env bash
# Sets everything up, then runs the tool (under a virtual display when there is no screen).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a build/snipwell
fi
exec build/snipwell
