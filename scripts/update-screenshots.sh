#!/usr/bin/env bash
# Copies the pictures of the real window that the whole-app screens and overview tests took (already
# cut to the window) into docs/: each screen on a desktop screen, and three on a 1366 × 768 laptop screen.
set -euo pipefail
cd "$(dirname "$0")/.."
shots="${SNIPWELL_SCREENSHOTS:-build/screenshots}"
for name in cropping overwrite summary idle keys about overview; do
  cp "${shots}/snipwell-screen-${name}-1920x1080.png" "docs/${name}.png"
done
cp "${shots}/snipwell-screen-first-run-1920x1080.png" docs/settings.png
cp "${shots}/snipwell-screen-first-run-1366x768.png" docs/small-settings.png
cp "${shots}/snipwell-screen-summary-1366x768.png" docs/small-summary.png
cp "${shots}/snipwell-screen-overview-1366x768.png" docs/small-overview.png
