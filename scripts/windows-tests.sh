#!/usr/bin/env bash
# Builds the plain C++ part (platform layer, game logic, document rules) for Windows with
# mingw-w64 and runs its tests under Wine. Everything Wine keeps stays in build/windows-cross:
# the prefix is made there once and reused by later runs. Needs no display and no input.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows-cross
jobs=$(nproc)
started=$(date +%s)

cmake --preset windows-cross
cmake --build --preset windows-cross --parallel "$jobs"

# Make the prefix before the tests start, rather than in the first test that needs it.
scripts/wine-run.sh "$build/wine" cmd /c exit 0

status=0
ctest --preset windows-cross --parallel "$jobs" || status=$?

# Wine's server outlives its last program by a few seconds; end it so the run leaves nothing.
export WINEPREFIX="$PWD/$build/wine/prefix"
timeout 30 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true

echo "Windows tests under Wine: $(($(date +%s) - started)) s (build included)"
exit "$status"
