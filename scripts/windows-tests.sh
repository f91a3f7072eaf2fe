#!/usr/bin/env bash
# The Windows program, built on Linux and tested under Wine:
#   1. Qt for Windows from Debian's source (scripts/build-qt-windows.sh), once per machine;
#   2. the windows-cross preset: both executables, every test and the benchmarks, with mingw-w64;
#   3. the whole test suite under Wine (offscreen platform, the local HTTPS service, Schannel);
#   4. beside the tests, the release zip and the installer (CPack), then
#      scripts/windows-release-check.sh: the installer's silent install and uninstall, and the
#      real program from the unpacked zip on an Xvfb display against the local service.
# Everything Wine keeps stays in build/windows-cross. Needs no display and no input.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows-cross
# Every test case's verdict under Wine, for scripts/sum-tests.py (scripts/test.sh sets where).
junit=${DUSKPINE_WINE_JUNIT:-$PWD/$build/wine-cases.xml}
rm -f "$junit"
jobs=$(nproc)
# Every test program under Wine goes through the one wineserver of the prefix, a single thread
# that serves them all; more at once than this only queue there (see docs/windows.md).
wine_jobs=${DUSKPINE_WINE_JOBS:-$((jobs < 6 ? jobs : 6))}
started=$(date +%s)
stage_started=$started
timings=()
stage_done() {
  local now
  now=$(date +%s)
  timings+=("$(printf 'windows: %-44s %5d s' "$1" $((now - stage_started)))")
  stage_started=$now
}

bash scripts/install-deps.sh windows
bash scripts/build-qt-windows.sh >/dev/null
stage_done "Qt for Windows (cached after the first run)"

cmake --preset windows-cross
# scripts/test.sh builds at a low priority beside its tests (DUSKPINE_BUILD_NICE).
nice -n "${DUSKPINE_BUILD_NICE:-0}" cmake --build --preset windows-cross --parallel "$jobs"
stage_done "cross build"

# The zip, the installer and their check need the build only, and the check has a prefix, a
# display and a network of its own: they run beside the tests, their output kept for the end.
release_log=$build/release-check.log
(
  timings=()
  stage_started=$(date +%s)
  release_status=0
  if (cd "$build" && cpack -G ZIP && cpack -G NSIS) >"$build/cpack.log" 2>&1; then
    stage_done "zip and installer (beside the tests)"
    bash scripts/windows-release-check.sh || release_status=$?
  else
    cat "$build/cpack.log"
    stage_done "zip and installer (beside the tests)"
    release_status=1
  fi
  stage_done "installer and zip checked under Wine"
  printf '%s\n' "${timings[@]}"
  exit "$release_status"
) </dev/null >"$release_log" 2>&1 &
release_pid=$!

# Make the prefix before the tests start, rather than in the first test that needs it.
scripts/wine-run.sh "$build/wine" cmd /c exit 0
# One wineserver, one set of Wine's own processes and one desktop process for the whole run:
# started with no output (see scripts/wine-run.sh), they stay until the run ends.
export WINEPREFIX="$PWD/$build/wine/prefix"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p </dev/null >/dev/null 2>&1
scripts/wine-run.sh "$build/wine" cmd /c exit 0 </dev/null >/dev/null 2>&1
scripts/wine-run.sh "$build/wine" explorer.exe /desktop </dev/null >/dev/null 2>&1 &
trap 'WINEPREFIX="$PWD/$build/wine/prefix" wineserver -k 2>/dev/null || true; kill "$release_pid" 2>/dev/null || true' EXIT
# Wine copies the host's root certificates into the registry at each process's first TLS use,
# behind a semaphore that a process killed meanwhile never gives back: every program of the run
# that opened the store then hangs. The keeper makes the copy once and keeps the semaphore free.
keeper=$build/wine-root-store-keeper.exe
keeper_log=$build/wine-root-store-keeper.log
x86_64-w64-mingw32-gcc-posix -O2 -o "$keeper" scripts/wine-root-store-keeper.c -lcrypt32
exec {keeper_out}< <(exec scripts/wine-run.sh "$build/wine" "$keeper" </dev/null 2>"$keeper_log")
keeper_said=""
read -r -t 120 keeper_said <&"$keeper_out" || true
exec {keeper_out}<&-
if [[ "$keeper_said" != ready* ]]; then
  echo "windows: Wine's root store keeper did not start within 120 s:" >&2
  cat "$keeper_log" >&2
  exit 1
fi

status=0
# A CTest test here is a test program or a share of one (tests/CMakeLists.txt); each case's own
# verdict is in wine-results/, and the cases, as one JUnit file, are what counts.
rm -rf "$build/wine-results"
ctest --preset windows-cross --parallel "$wine_jobs" || status=$?
python3 scripts/wine-test-program.py --junit "$junit" "$build" || status=1
python3 scripts/sum-tests.py --label "cases under Wine" windows="$junit" || status=1
# A give-back by the keeper means a program was killed with the semaphore taken.
cat "$keeper_log"
wineserver -k 2>/dev/null || true
unset WINEPREFIX
stage_done "tests under Wine ($wine_jobs at a time)"

release_status=0
wait "$release_pid" || release_status=$?
grep -v '^windows: ' "$release_log" || true
mapfile -t release_timings < <(grep '^windows: ' "$release_log" || true)
timings+=("${release_timings[@]}")
((release_status == 0)) || status=$release_status
stage_done "then waiting for the release check"

echo "Windows build and tests under Wine, $(($(date +%s) - started)) s in all:"
printf '  %s\n' "${timings[@]}"
exit "$status"
