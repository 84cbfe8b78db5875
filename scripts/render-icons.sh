#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG; the renders are committed beside it.
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 48 128 256; do
  convert -background none -density $((size * 144 / 128)) dev.orlenby.snipwell.svg -resize "${size}x${size}" -depth 8 \
    "dev.orlenby.snipwell-${size}.png"
done
