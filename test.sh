#!/usr/bin/env bash
# Sets up if needed, builds, and runs the test suite.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
