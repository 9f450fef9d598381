#!/usr/bin/env bash
# Fails when a C++ file differs from the house style in .clang-format. Without clang-format
# (a machine set up by hand) it says so and passes; CI installs it.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
  if [ -n "${CI:-}" ]; then
    echo "clang-format is missing" >&2
    exit 1
  fi
  echo "clang-format not found: house style not checked (apt-get install clang-format)"
  exit 0
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "These files differ from .clang-format; fix with: clang-format -i <file>" >&2
  exit 1
fi
echo "${#files[@]} files follow the house style"
