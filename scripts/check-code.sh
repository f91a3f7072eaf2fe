#!/usr/bin/env bash
# Checks of the project's own code that need no build: clang-format and the layer rule.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "check-code: nothing to check yet"
