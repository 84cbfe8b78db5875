#!/usr/bin/env bash
# Sets everything up, then runs every test: host units, page units, the page in Chromium, the
# real app under Xvfb, and the Debian package installed, run and removed (as root only).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests

status=0
step() {
  echo "== $1"
  shift
  "$@" || status=1
}
step "Type check of the page" npx svelte-check --tsconfig ./tsconfig.json --threshold error
step "Page unit tests" npx vitest run
step "Host unit tests and the real app under Xvfb" ctest --test-dir build --output-on-failure
step "The page in Chromium" node --test --test-concurrency=1 e2e/
step "The Debian package" node --test tests/package/
exit $status
