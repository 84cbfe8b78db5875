#!/usr/bin/env bash
# Copies the screenshots the whole-app tests took of the real window into docs/, cut to the window.
set -euo pipefail
cd "$(dirname "$0")/.."
shots="${SNIPWELL_SCREENSHOTS:-build/screenshots}"
for name in cropping overwrite summary settings; do
  convert "${shots}/snipwell-app-${name}.png" -crop 1100x800+0+0 +repage "docs/${name}.png"
done
