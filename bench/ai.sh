#!/usr/bin/env bash
# AI questions against a fake provider over HTTPS: the worker and the whole
# command against a direct libcurl POST, twelve at once, memory with images,
# and cancel. Usage: bench/ai.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/bench_ai" "$tmp"
