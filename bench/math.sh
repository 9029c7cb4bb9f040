#!/usr/bin/env bash
# Graph, variation-table and evaluator figures in headless chromium against `tavella --serve`
# (see math/run.mjs).
set -euo pipefail
BUILD=${BUILD:-build}
cd "$(dirname "$0")/.."
TAVELLA_BIN="$BUILD/tavella" node bench/math/run.mjs
