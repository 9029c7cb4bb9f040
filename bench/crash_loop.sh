#!/usr/bin/env bash
# The lessons' crash loop at length: 10,000 kills of a `tavella --serve` that
# is saving, with the saves acknowledged, the saves lost (must be 0) and the
# slowest recovery at start-up.
# Usage: bench/crash_loop.sh [build-dir]
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
CRASH_LOOP_KILLS=10000 "$build/tavella_tests" --gtest_filter='CrashLoop.*' --gtest_brief=1
