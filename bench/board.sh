#!/usr/bin/env bash
# Board editor figures in headless chromium against `tavella --serve` (see board/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/board/run.mjs
