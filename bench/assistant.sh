#!/usr/bin/env bash
# Assistant figures in headless chromium against `tavella --serve` (see assistant/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/assistant/run.mjs
