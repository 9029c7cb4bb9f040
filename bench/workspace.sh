#!/usr/bin/env bash
# Workspace figures in headless chromium against `tavella --serve` (see workspace/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/workspace/run.mjs
