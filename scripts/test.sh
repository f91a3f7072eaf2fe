#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows code under Wine, and a short run
# of each libFuzzer target. Prints how long each stage took.
#   DUSKPINE_TIDY_BASE=origin/main bash scripts/test.sh   clang-tidy only over what changed since
set -euo pipefail
cd "$(dirname "$0")/.."
# Nothing here reads input. Run with standard input closed, Wine's programs were handed its
# descriptor for a socket of their own and the release check's uninstall failed.
exec </dev/null

started=$(date +%s)
stage_started=$started
timings=()
timed() { # timed NAME: the time since the last one
  local now
  now=$(date +%s)
  timings+=("$(printf '%-34s %5d s' "$1" $((now - stage_started)))")
  stage_started=$now
}

bash scripts/install-deps.sh test
timed "packages"

# Formatting and the layer rule over the project's own code, before anything builds.
bash scripts/check-code.sh
timed "format and layers"

# A fresh clone's run writes about 4.5 GB of builds and Wine prefixes into build/ and, while Qt
# for Windows builds on a machine's first run, 1.5 GB more beside its cache. Short of room, the
# compilers fail halfway with "No space left on device", so the room there is said up front.
cache_dir=${XDG_CACHE_HOME:-$HOME/.cache}
mkdir -p build "$cache_dir"
free_gib() { df -P -k "$1" | awk 'NR == 2 { printf "%.1f", $4 / 1048576 }'; }
disk_report() { echo "disk: $(free_gib build) GiB free for build/, $(free_gib "$cache_dir") GiB for the cache"; }
disk_report
if awk -v free="$(free_gib build)" 'BEGIN { exit !(free < 6) }'; then
  echo "disk: warning: a run from a fresh clone needs about 6 GiB free; this one may fail for want of room"
fi

jobs=$(nproc)
logs=$(mktemp -d)
# The Windows stage below runs in a process group of its own: a run that stops early ends it,
# with everything it started.
trap 'rm -rf "$logs"; [[ -n "${windows_pid:-}" ]] && kill -- "-$windows_pid" 2>/dev/null; true' EXIT
trap 'exit 130' INT TERM
# Every test stage runs even when an earlier one failed; the run fails at the end if any did.
failed_stages=()
stage() {
  local name=$1
  shift
  "$@" 2>&1 | tee "$logs/$name.log" || failed_stages+=("$name")
}

# The Windows stage is the longest (Qt for Windows on a machine's first run, the cross build,
# the tests under Wine), so it starts first and runs beside the Linux builds and tests; its
# output comes after theirs. Every build runs at a lower priority (Qt's first build, on which
# the rest of the Windows stage waits, excepted), so the tests and that build come first. Only
# a little lower: on a machine busy with other work at the normal priority, the lowest would
# leave the builds almost nothing.
export DUSKPINE_BUILD_NICE=5
# The Windows stage's verdicts, case by case, for the closing line.
export DUSKPINE_WINE_JUNIT=$logs/windows.xml
setsid bash scripts/windows-tests.sh >"$logs/windows.log" 2>&1 &
windows_pid=$!

for preset in dev asan; do
  cmake --preset "$preset"
  nice -n "$DUSKPINE_BUILD_NICE" cmake --build --preset "$preset" --parallel "$jobs"
  timed "$preset build"
done
# clang-tidy reads the dev build's compile commands (and the Qt headers moc made for it). It
# runs beside the tests, as the builds do, and its output comes after theirs.
nice -n "$DUSKPINE_BUILD_NICE" bash scripts/check-code.sh --tidy build/dev \
  ${DUSKPINE_TIDY_BASE:+--base "$DUSKPINE_TIDY_BASE"} >"$logs/tidy.log" 2>&1 &
tidy_pid=$!

# The readers of outside input under libFuzzer: each seed corpus, then 10 seconds of new inputs,
# beside the tests and below them in priority, like the builds; the output comes after theirs.
nice -n "$DUSKPINE_BUILD_NICE" bash scripts/fuzz-smoke.sh >"$logs/fuzz.log" 2>&1 &
fuzz_pid=$!

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each test's bound: a test that runs this long is ended and counts as timed out.
test_timeout=300
for preset in dev asan; do
  stage "$preset" ctest --preset "$preset" --parallel "$jobs" --timeout "$test_timeout" \
    --output-junit "$logs/$preset.xml"
  timed "$preset tests"
done
wait "$tidy_pid" || failed_stages+=(clang-tidy)
cat "$logs/tidy.log"
timed "then the rest of clang-tidy"
wait "$fuzz_pid" || failed_stages+=(fuzz)
cat "$logs/fuzz.log"
timed "then the rest of the fuzz smoke"

echo "test: waiting for the Windows stage; its output follows"
tail -n +1 --pid="$windows_pid" -f "$logs/windows.log"
wait "$windows_pid" || failed_stages+=(windows)
windows_pid=
timed "then the rest of the Windows stage"

status=0
if ((${#failed_stages[@]})); then
  echo "stages that failed: ${failed_stages[*]}"
  disk_report
  status=1
fi
echo "Stage times, $(($(date +%s) - started)) s in all ($(nproc) cores):"
printf '  %s\n' "${timings[@]}"
grep -h '^  windows: ' "$logs/windows.log" 2>/dev/null || true

# One closing line for the runs together, from each stage's JUnit file (scripts/sum-tests.py):
# a skipped or disabled test counts apart and fails the run unless tests/allowed-skips.txt names
# it with its reason; a stage that ran no tests at all is named, never counted as a pass.
python3 scripts/sum-tests.py --timeout "$test_timeout" \
  dev="$logs/dev.xml" asan="$logs/asan.xml" windows="$logs/windows.xml" || status=1
exit "$status"
