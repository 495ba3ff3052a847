#!/usr/bin/env bash
# Fails when a C++ file is not as clang-format (the root .clang-format) would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$( { git ls-files '*.h' '*.cpp'; git ls-files --others --exclude-standard '*.h' '*.cpp'; } | sort -u)
# shellcheck disable=SC2086
if ! clang-format --dry-run --Werror $files; then
  echo "check-format: run 'clang-format -i' on the files above" >&2
  exit 1
fi
