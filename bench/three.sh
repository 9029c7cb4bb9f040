#!/usr/bin/env bash
# 3D frame figures in headless chromium against `tavella --serve` (see three/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/three/run.mjs
