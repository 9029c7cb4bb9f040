#!/usr/bin/env bash
# Search latency at 10,000 lessons: library_search over HTTP against the same
# MATCH run directly with sqlite3 in the same run, and library_list of every
# lesson.
set -euo pipefail
BUILD=${BUILD:-build}
"$BUILD/bench_search" 10000
