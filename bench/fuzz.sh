#!/usr/bin/env bash
# Every fuzzer for 300 seconds (make test runs them for 20), under ASan and
# UBSan; any crash, hang or sanitizer report fails.
# Usage: bench/fuzz.sh   (builds in build-fuzz beside the sources)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/../fuzz/run" "$here/../build-fuzz" 300
