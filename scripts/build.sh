#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [folder] [cmake options...]
# Options reach a folder configured before too (CMake keeps them in its cache).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
buildDir=${1:-build}
shift || true
# Lets ccache hit across clones at other paths.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cd "$root"
if [ ! -f "$buildDir/build.ninja" ]; then
    cmake -S . -B "$buildDir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
elif [ $# -gt 0 ]; then
    cmake -S . -B "$buildDir" "$@"
fi
cmake --build "$buildDir"
