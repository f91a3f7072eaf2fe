#!/usr/bin/env bash
# Checks of the project's own code (src/, tests/, bench/, fuzz/):
#   scripts/check-code.sh              formatting and the layer rule; needs no build
#   scripts/check-code.sh --tidy DIR   clang-tidy with DIR's compile_commands.json
#   scripts/check-code.sh --tidy DIR --base REF
#                                      the same over the sources changed since REF (committed or
#                                      not); every source when a header changed
# A finding fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' |
  while read -r file; do [[ -f "$file" ]] && echo "$file"; done)

if [[ "${1:-}" == "--tidy" ]]; then
  build=${2:?usage: check-code.sh --tidy BUILD_DIR}
  # The targets' own sources only: tidy reads each with the flags it was compiled with.
  mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep -E '^(src|tests|bench)/.*\.cpp$' |
    grep -v -E '^src/platform/windows/|^tests/platform/windows/')
  if [[ "${3:-}" == "--base" ]]; then
    base=${4:?usage: check-code.sh --tidy BUILD_DIR --base REF}
    mapfile -t changed < <({ git diff --name-only "$base" -- && git ls-files --others --exclude-standard; } |
      sort -u)
    if printf '%s\n' "${changed[@]}" | grep -qE '^(src|tests|bench)/.*\.h$'; then
      echo "check-code: a header changed since $base: clang-tidy over every source"
    else
      mapfile -t units < <(comm -12 <(printf '%s\n' "${units[@]}" | sort) \
        <(printf '%s\n' "${changed[@]}" | sort))
      if ((${#units[@]} == 0)); then
        echo "check-code: clang-tidy: no source changed since $base"
        exit 0
      fi
    fi
  fi
  # A source whose exact input (itself, every header it includes, its flags, the checks) this
  # machine has found clean before is clean (scripts/clang-tidy-cached.py); DUSKPINE_TIDY_CACHE=0
  # runs clang-tidy itself over every file.
  tidy=$PWD/scripts/clang-tidy-cached.py
  [[ "${DUSKPINE_TIDY_CACHE:-1}" == 0 ]] && tidy=clang-tidy
  # qCWarning() with no message arguments is how Qt's macros are meant to be used.
  run-clang-tidy -quiet -clang-tidy-binary "$tidy" -p "$build" -j "$(nproc)" \
    -extra-arg=-Wno-gnu-zero-variadic-macro-arguments \
    -header-filter="^$PWD/(src|tests|bench)/" "${units[@]/#/$PWD/}" > "$build/clang-tidy.log" 2>&1 ||
    { grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u | head -50; echo "check-code: clang-tidy found the above" >&2; exit 1; }
  if grep -qE '^/.*: (warning|error):' "$build/clang-tidy.log"; then
    grep -E '^/.*: (warning|error):' "$build/clang-tidy.log" | sort -u | head -50
    echo "check-code: clang-tidy found the above" >&2
    exit 1
  fi
  echo "check-code: clang-tidy clean (${#units[@]} files)"
  exit 0
fi

status=0
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "check-code: run clang-format -i on the files above" >&2
  status=1
fi

# The layers and the arrows between the folders of src/gui/, read from CONTRIBUTING.md's tables.
python3 scripts/check-layers.py . || status=1

if (( status == 0 )); then
  echo "check-code: formatting and layers clean (${#sources[@]} files)"
fi
exit "$status"
