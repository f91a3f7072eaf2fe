#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the debug build, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows code under Wine.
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
for preset in dev asan; do
  ctest --preset "$preset" --parallel "$jobs" 2>&1 | tee -a "$log"
done
bash scripts/windows-tests.sh 2>&1 | tee -a "$log"

# One closing line for the three runs together.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$log"
