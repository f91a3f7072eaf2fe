#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset, clang) and runs each one over its seed corpus
# in fuzz/corpus/<target>/ and then on new inputs for 10 more seconds, inputs up to 256 KB, so
# that a reader that starts crashing, hanging or overflowing shows up in the test run.
#   scripts/fuzz-smoke.sh            every target
#   scripts/fuzz-smoke.sh document   only those named
# The targets run side by side. DUSKPINE_FUZZ_SECONDS changes the 10 seconds. A failing input
# is kept in build/fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang++ >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends clang
fi

build=build/fuzz
seconds=${DUSKPINE_FUZZ_SECONDS:-10}
targets=("$@")
((${#targets[@]})) || targets=(document registry_vdf settings command_line query)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"
# The targets run side by side, each for its own 10 s; their verdicts come in the order named.
run_target() { # run_target TARGET: the fuzzer's exit status
  local target=$1
  # New inputs go to a scratch folder: the corpus in the tree stays as it was reviewed.
  mkdir -p "$work/$target"
  local options=(-max_len=262144 -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
                 -artifact_prefix="$build/findings/$target-" -print_final_stats=1)
  [[ -f fuzz/$target.dict ]] && options+=(-dict="fuzz/$target.dict")
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/${target}_fuzz" "${options[@]}" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1
}
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$work/$target.log" | grep -oE '[0-9]+$' || true)
    echo "fuzz $target: clean, ${runs:-?} inputs in ${seconds} s after the corpus"
  else
    tail -n 40 "$work/$target.log"
    echo "fuzz $target: FAILED (the input is in $build/findings/)"
    status=1
  fi
done
exit "$status"
