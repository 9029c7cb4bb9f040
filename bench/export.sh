#!/usr/bin/env bash
# PDF export figures in headless chromium against `tavella --serve` (see export/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/export/run.mjs
