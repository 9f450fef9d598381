#!/usr/bin/env bash
# Checks the house style: every C++ file as .clang-format has it, and every shell script as
# .editorconfig has it (shfmt) and clean under shellcheck. A checker that is missing (a
# machine set up by hand) is named and skipped; CI installs them all and fails without one.
set -euo pipefail
cd "$(dirname "$0")/.."

failed=0
# True when the tool is there; otherwise says so, and fails under CI.
have() {
  command -v "$1" >/dev/null && return 0
  if [ -n "${CI:-}" ]; then
    echo "$1 is missing" >&2
    failed=1
  else
    echo "$1 not found: not checked (apt-get install $2)"
  fi
  return 1
}

mapfile -t files < <(git ls-files --cached --others --exclude-standard)
mapfile -t sources < <(printf '%s\n' "${files[@]}" | grep -E '\.(cpp|h)$')
# Shell scripts: named *.sh, or without an extension and starting with a shell's #! line.
is_script() {
  case ${1##*/} in
    *.sh) return 0 ;;
    *.*) return 1 ;;
  esac
  [ -f "$1" ] && head -n 1 "$1" | grep -qE '^#!.*[/ ](ba)?sh$'
}
scripts=()
for file in "${files[@]}"; do
  if is_script "$file"; then
    scripts+=("$file")
  fi
done

if have clang-format clang-format; then
  if clang-format --dry-run --Werror "${sources[@]}"; then
    echo "${#sources[@]} C++ files follow .clang-format"
  else
    echo "These files differ from .clang-format; fix with: clang-format -i <file>" >&2
    failed=1
  fi
fi

if have shfmt shfmt; then
  # No flags: shfmt then takes the style from .editorconfig.
  if shfmt -d "${scripts[@]}"; then
    echo "${#scripts[@]} shell scripts follow .editorconfig"
  else
    echo "These scripts differ from .editorconfig; fix with: shfmt -w <file>" >&2
    failed=1
  fi
fi

if have shellcheck shellcheck; then
  if shellcheck "${scripts[@]}"; then
    echo "${#scripts[@]} shell scripts are clean under shellcheck"
  else
    failed=1
  fi
fi

exit $failed
