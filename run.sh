#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the VST3 plug-in and the standalone
# program, and starts the standalone program.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build
exec "$root/build/ZelfinPro_artefacts/Release/Standalone/ZEL-FIN Pro"
