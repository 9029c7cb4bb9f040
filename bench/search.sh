#!/usr/bin/env bash
# Search latency at 10,000 lessons: library_search over HTTP against the same
# MATCH run directly with sqlite3, and library_list of every lesson.
# Usage: bench/search.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
exec "$build/bench_search" 10000
