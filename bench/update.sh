#!/usr/bin/env bash
# Update install against curl + sha256sum (see update.cpp).
# Usage: bench/update.sh [build-dir]
set -euo pipefail
"${1:-$(dirname "$0")/../build}/bench_update"
