#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows code under Wine, and a short run
# of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

# Formatting and the layer rule over the project's own code, before anything builds.
bash scripts/check-code.sh

jobs=$(nproc)
for preset in dev asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" --parallel "$jobs"
done
# clang-tidy reads the dev build's compile commands (and the Qt headers moc made for it).
bash scripts/check-code.sh --tidy build/dev

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Every test stage runs even when an earlier one failed; the run fails at the end if any did.
failed_stages=()
stage() {
  local name=$1
  shift
  "$@" 2>&1 | tee -a "$log" || failed_stages+=("$name")
}
for preset in dev asan; do
  stage "$preset" ctest --preset "$preset" --parallel "$jobs"
done
stage windows bash scripts/windows-tests.sh
# The readers of outside input under libFuzzer: each seed corpus, then 10 seconds of new inputs.
stage fuzz bash scripts/fuzz-smoke.sh

status=0
if ((${#failed_stages[@]})); then
  echo "stages that failed: ${failed_stages[*]}"
  status=1
fi
# One closing line for the runs together. CTest counts a skipped test as passed: here it is
# counted apart, and a skipped or disabled test fails the run unless tests/allowed-skips.txt
# names it with its reason.
awk -v allowed=tests/allowed-skips.txt '
  BEGIN {
    while ((getline line < allowed) > 0) {
      if (line ~ /^[[:space:]]*(#|$)/) continue
      name = line; sub(/[[:space:]].*/, "", name)
      reason = line; sub(/^[^[:space:]]+[[:space:]]*/, "", reason)
      if (reason != "") why[name] = reason
    }
  }
  /tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
  /^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$/ {
    skipped++
    if ($NF == "(Skipped)") run_and_skipped++
    if ($3 in why) printf "skipped %s: %s\n", $3, why[$3]
    else { printf "skipped with no reason in tests/allowed-skips.txt: %s\n", $3; unexplained++ }
  }
  END {
    printf "%d passed, %d failed, %d skipped\n", total - failed - run_and_skipped, failed, skipped
    exit (unexplained > 0)
  }' "$log" || status=1
exit "$status"
