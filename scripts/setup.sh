#!/usr/bin/env bash
# Installs what is missing (Debian packages, npm packages), then builds the page and the host.
#   setup.sh          what running the tool needs
#   setup.sh --tests  also what the tests need, and the test build of the app
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=false
[[ "${1:-}" == "--tests" ]] && with_tests=true

packages=(build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev
  libvips-dev xvfb xauth fonts-dejavu-core)
if $with_tests; then
  packages+=(libgtest-dev libx11-dev webkit2gtk-driver chromium xdotool x11-utils imagemagick python3-skimage
    python-matplotlib-data libjpeg-turbo-progs dpkg-dev file desktop-file-utils appstream openbox lintian man-db)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
node_major() { node --version 2>/dev/null | sed -E 's/^v([0-9]+).*/\1/' || echo 0; }
if ! command -v node >/dev/null || [[ "$(node_major)" -lt 20 ]]; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Debian's own Node.js may be older than Vite needs; the npm registry carries a newer one.
if [[ "$(node_major)" -lt 20 ]]; then
  npm install -g --no-audit --no-fund node@20 >/dev/null
  hash -r
fi

npm ci --no-audit --no-fund --loglevel=error

tests=$($with_tests && echo ON || echo OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSNIPWELL_AUTOMATION="$tests" -DBUILD_TESTING="$tests" >/dev/null
cmake --build build -j"$(nproc)"
