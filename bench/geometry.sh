#!/usr/bin/env bash
# Geometry figures in headless chromium against `tavella --serve` (see geometry/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/geometry/run.mjs
