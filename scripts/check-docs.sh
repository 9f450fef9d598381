#!/usr/bin/env bash
# Keeps the docs in step with the code they describe, so that no fact lives in a hand copy
# that drifts. Tables that come from the code are generated into the Markdown files between
# two marker lines and checked against a fresh generation:
#   <!-- generated: NAME -->
#   <!-- end generated -->
# where NAME is one of: simulator-flags (quorvane-sim --help), fault-rows (the rows of
# tests/gui/FaultTableTest.cpp), build-settings (the cache settings of a build configured
# with the defaults). Lists that name things of the code are checked against it: the
# simulator's flags in its manual page and wherever the docs run it, the recorder's flags
# and record types in its manual page and docs/recording.md, the fuzz targets, the test
# programs and the scripts; and the status cadence reads the same everywhere. Runs
# every check and exits non-zero when any failed.
#   scripts/check-docs.sh [BUILD_DIR]             check; BUILD_DIR holds a built quorvane-sim
#                                                 (default build/test, as ./test.sh builds it)
#   scripts/check-docs.sh --update [BUILD_DIR]    rewrite every generated table, then check
set -euo pipefail
cd "$(dirname "$0")/.."

update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
build=${1:-build/test}
simulator=$build/tools/sim/quorvane-sim
[ -x "$simulator" ] || {
  echo "no quorvane-sim in $build: build it first (cmake --build $build --target quorvane-sim)" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mapfile -t docs < <(git ls-files --cached --others --exclude-standard '*.md')
problems=0
problem() {
  echo "  FAIL: $*" >&2
  problems=$((problems + 1))
}
step() {
  echo "-- $*"
}

# --- Generators: each prints the Markdown that belongs between its markers. ---

# The flags of quorvane-sim --help, one table per section of flags ("Options:", "Fault
# modes:"): a line starting with two blanks and a dash begins a flag, and its text runs on
# over the more deeply indented lines below it.
generate_simulator_flags() {
  "$simulator" --help | awk '
    function flush() {
      if (flag != "") printf "| `%s` | %s |\n", flag, markdown(text)
      flag = ""
      text = ""
    }
    function markdown(s) {
      gsub(/&/, "\\&amp;", s)
      gsub(/</, "\\&lt;", s)
      gsub(/>/, "\\&gt;", s)
      gsub(/\|/, "\\|", s)
      return s
    }
    /^[A-Za-z].*:$/ { flush(); section = substr($0, 1, length($0) - 1); shown = 0; next }
    /^$/ { flush(); next }
    section != "" && /^  -/ {
      flush()
      if (!shown) {
        if (tables++) print ""
        printf "**%s**\n\n| Flag | Effect |\n|---|---|\n", section
        shown = 1
      }
      line = substr($0, 3)
      split_at = match(line, /  +/)
      if (split_at) {
        flag = substr(line, 1, split_at - 1)
        text = substr(line, split_at + RLENGTH)
      } else {
        flag = line
      }
      next
    }
    flag != "" && /^    / {
      sub(/^ +/, "")
      # A line of its own that starts a sentence is a note after the text of the flag.
      if (text != "" && text !~ /[.;:,(]$/ && $0 ~ /^[A-Z]/) text = text "."
      text = text (text == "" ? "" : " ") $0
      next
    }
    { flush() }
    END { flush() }
  '
}

# The rows of the fault table, read from the tests' source: the rows of FaultRows(), builder
# calls (DataArrive, FetchFails, DeviceCloses, each followed by member calls). A builder or
# member call this generator does not know fails the check: describe it here.
generate_fault_rows() {
  local source=tests/support/FaultTable.cpp header=tests/support/FaultTable.h
  local default_commands default_timeout
  default_commands=$(sed -n 's/^ *std::string Commands = "\([A-Z0-9]*\)";.*/\1/p' "$header")
  default_timeout=$(sed -n 's/^ *int TimeoutMs = \([0-9]*\);.*/\1/p' "$header")
  if [ -z "$default_commands" ] || [ -z "$default_timeout" ]; then
    echo "cannot read the defaults of FaultRow in $header" >&2
    return 1
  fi
  echo "| Row | Simulator flags | Device | The monitor ends with | The recorder records | Configuration commands | Within |"
  echo "|---|---|---|---|---|---|---|"
  awk -v commands="$default_commands" -v timeout="$default_timeout" '
    # Splits s at the separator character where it stands outside parentheses and strings.
    function split_top(s, sep, parts, n, i, c, depth, quoted, start) {
      n = 0
      depth = 0
      quoted = 0
      start = 1
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (quoted) {
          if (c == "\\") i++
          else if (c == "\"") quoted = 0
        } else if (c == "\"") quoted = 1
        else if (c == "(") depth++
        else if (c == ")") depth--
        else if (c == sep && depth == 0) {
          parts[++n] = substr(s, start, i - start)
          start = i + 1
        }
      }
      parts[++n] = substr(s, start)
      return n
    }
    function trim(s) {
      gsub(/^[ \t]+|[ \t]+$/, "", s)
      return s
    }
    function unquote(s) {
      s = trim(s)
      if (s ~ /^".*"$/) s = substr(s, 2, length(s) - 2)
      return s
    }
    function fail(message) {
      print "fault-rows: " message > "/dev/stderr"
      failed = 1
    }
    function seconds(ms) {
      return (ms % 1000 == 0) ? (ms / 1000) " s" : (ms / 1000.0) " s"
    }
    function spaced(steps, out, i) {
      out = ""
      for (i = 1; i <= length(steps); i++) out = out (i > 1 ? " " : "") substr(steps, i, 1)
      return out
    }
    /^ *static const std::vector<FaultRow> rows = \{/ { inside = 1; next }
    inside && /^ *\};/ { inside = 0 }
    inside { table = table " " $0 }
    END {
      rows = split_top(table, ",", row)
      for (r = 1; r <= rows; r++) {
        entry = trim(row[r])
        if (entry == "") continue
        calls = split_top(entry, ".", call)
        name = ""
        flags = ""
        ending = ""
        device = "script"
        sent = commands
        check = "once"
        within = timeout
        for (k = 1; k <= calls; k++) {
          text = trim(call[k])
          open = index(text, "(")
          what = substr(text, 1, open - 1)
          argument_text = substr(text, open + 1, length(text) - open - 1)
          arguments = split_top(argument_text, ",", argument)
          if (k == 1) {
            name = unquote(argument[1])
            flags = unquote(argument[2])
            if (what == "DataArrive") {
              ending = "every data line, as without a fault"
              records = "every change, as without a fault"
            } else if (what == "FetchFails") {
              ending = "\"" unquote(argument[3]) "\"; no table"
              records = "`config_failed` with that reason, then `disconnected`"
            } else if (what == "DeviceCloses") {
              ending = "the data sent until the device closes; the last data stay"
              records = "the changes sent until the device closes, then `disconnected`"
            } else fail("unknown builder " what " (row " r ")")
          } else if (what == "Within") within = trim(argument[1])
          else if (what == "Sent") { sent = unquote(argument[1]); check = "once" }
          else if (what == "SentTheStartOf") { sent = unquote(argument[1]); check = "start" }
          else if (what == "FirstCommandSentTwice") check = "first twice"
          else if (what == "OnTheFullTable") device = "full table"
          else if (what == "OnTheLoneLetterScript") device = "lone-letter script"
          else fail("unknown member " what " (row " name ")")
        }
        if (check == "once") wire = "`" spaced(sent) "`"
        else if (check == "start") wire = "a start of `" spaced(sent) "`"
        else wire = "`" spaced(sent) "`, the first twice"
        printf "| `%s` | %s | %s | %s | %s | %s | %s |\n", name, (flags == "" ? "none" : "`" flags "`"), \
          device, ending, records, wire, seconds(within)
      }
      exit failed
    }
  ' "$source"
}

# The cache settings a build configured with every default has (BUILD_TESTING and the
# QUORVANE_ ones), with their defaults and the help texts CMake keeps for them.
generate_build_settings() {
  cmake -S . -B "$scratch/defaults" >"$scratch/defaults.log" 2>&1 || {
    cat "$scratch/defaults.log" >&2
    return 1
  }
  echo "| Setting | Default | Meaning |"
  echo "|---|---|---|"
  cmake -N -LAH -B "$scratch/defaults" 2>/dev/null | awk '
    /^\/\/ / { help = (help == "" ? "" : help " ") substr($0, 4); next }
    /^(BUILD_TESTING|QUORVANE_[A-Z0-9_]*):[A-Z]*=/ {
      name = substr($0, 1, index($0, ":") - 1)
      value = substr($0, index($0, "=") + 1)
      gsub(/&/, "\\&amp;", help)
      gsub(/</, "\\&lt;", help)
      gsub(/>/, "\\&gt;", help)
      gsub(/\|/, "\\|", help)
      printf "| `%s` | %s | %s |\n", name, (value == "" ? "(empty)" : "`" value "`"), help
    }
    { help = "" }
  '
}

# Prints FILE with every generated block replaced by a fresh generation.
regenerate() {
  local file=$1 line name=""
  while IFS= read -r line || [ -n "$line" ]; do
    if [[ "$line" =~ ^\<!--\ generated:\ ([a-z-]+)\ --\>$ ]]; then
      name=${BASH_REMATCH[1]}
      printf '%s\n' "$line"
      if ! declare -F "generate_${name//-/_}" >/dev/null; then
        echo "$file: no generator named $name" >&2
        return 1
      fi
      "generate_${name//-/_}" || return 1
    elif [ "$line" = "<!-- end generated -->" ]; then
      [ -n "$name" ] || {
        echo "$file: an end marker without its start" >&2
        return 1
      }
      name=""
      printf '%s\n' "$line"
    elif [ -z "$name" ]; then
      printf '%s\n' "$line"
    fi
  done <"$file"
  [ -z "$name" ] || {
    echo "$file: the generated block $name has no end marker" >&2
    return 1
  }
}

step "generated tables"
generated=0
for file in "${docs[@]}"; do
  grep -q '^<!-- generated: ' "$file" || continue
  generated=$((generated + 1))
  if ! regenerate "$file" >"$scratch/regenerated.md" 2>"$scratch/regenerate.log"; then
    problem "$file: cannot generate its tables"
    sed 's/^/    /' "$scratch/regenerate.log" >&2
  elif ! cmp -s "$file" "$scratch/regenerated.md"; then
    if [ $update -eq 1 ]; then
      cp "$scratch/regenerated.md" "$file"
      echo "   updated $file"
    else
      problem "$file is out of step with the code: scripts/check-docs.sh --update $build"
      diff -u "$file" "$scratch/regenerated.md" | sed 's/^/    /' >&2 || true
    fi
  fi
done
[ $generated -gt 0 ] || problem "no generated tables found in ${docs[*]}"

step "the simulator's flags"
mapfile -t flags < <("$simulator" --help | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort -u)
[ ${#flags[@]} -gt 0 ] || problem "quorvane-sim --help names no flags"
page=data/man/quorvane-sim.1
page_text=$(sed 's/\\-/-/g' "$page")
for flag in "${flags[@]}"; do
  grep -qF -- "$flag" <<<"$page_text" || problem "$page does not document $flag"
done
# Every flag the page or a doc gives the simulator must exist.
# (A loop, not printf into grep -q: under pipefail, grep leaving early can fail the pipe.)
is_flag() {
  local flag
  for flag in "${flags[@]}"; do
    [ "$flag" = "$1" ] && return 0
  done
  return 1
}
while IFS= read -r flag; do
  is_flag "$flag" || problem "$page names $flag, which quorvane-sim does not have"
done < <(grep -oE -- '--[a-z][a-z-]*' <<<"$page_text" | sort -u)
for file in "${docs[@]}"; do
  while IFS= read -r flag; do
    is_flag "$flag" || problem "$file runs quorvane-sim with $flag, which it does not have"
  done < <(grep -E 'quorvane-sim( |$)' "$file" | grep -oE -- ' --[a-z][a-z-]*' | tr -d ' ' | sort -u)
done

step "the recorder's flags and records"
recorder=$build/tools/record/quorvane-record
if [ -x "$recorder" ]; then
  mapfile -t record_flags < <("$recorder" --help | grep -oE -- '(^|[ ,])--[a-z][a-z-]*' | grep -oE -- '--[a-z-]+' | sort -u)
  [ ${#record_flags[@]} -gt 0 ] || problem "quorvane-record --help names no flags"
  # The record types of the recording's schema.
  mapfile -t record_types < <(sed -n 's/^ *{RecordType::[A-Za-z]*, "\([a-z_]*\)"},$/\1/p' \
    tools/recording/RecordingSchema.cpp)
  [ ${#record_types[@]} -gt 0 ] || problem "no record types found in tools/recording/RecordingSchema.cpp"
  page_text=$(sed 's/\\-/-/g' data/man/quorvane-record.1)
  for flag in "${record_flags[@]}"; do
    grep -qF -- "$flag" <<<"$page_text" || problem "quorvane-record.1 does not document $flag"
    grep -qF -- "\`$flag" docs/recording.md || problem "docs/recording.md does not document $flag"
  done
  # The formats --format takes, from its declaration: --help, the manual page and the
  # recording page name each.
  mapfile -t record_formats < <(grep -o '{"[a-z]*", FormatKind::' tools/record/RecordOptions.cpp |
    sed 's/{"\([a-z]*\)".*/\1/')
  [ ${#record_formats[@]} -gt 0 ] || problem "no formats found in tools/record/RecordOptions.cpp"
  record_help=$("$recorder" --help)
  for format in "${record_formats[@]}"; do
    grep -qE -- "^ +(--format FORMAT +)?$format( \(default\))?:" <<<"$record_help" ||
      problem "quorvane-record --help does not describe the format $format"
    grep -q "^\.B $format\$" <<<"$page_text" || problem "quorvane-record.1 does not describe the format $format"
    grep -qF -- "\`--format $format\`" docs/recording.md || problem "docs/recording.md does not describe the format $format"
  done
  for type in "${record_types[@]}"; do
    grep -q "^\.B $type\$" <<<"$page_text" || problem "quorvane-record.1 does not describe the record $type"
    grep -qF -- "| \`$type\` |" docs/recording.md || problem "docs/recording.md does not describe the record $type"
  done
else
  problem "no quorvane-record in $build: build it first (cmake --build $build --target quorvane-record)"
fi

step "names of the code in the docs"
testing=docs/testing.md
mapfile -t fuzzers < <(sed -n 's/^quorvane_add_fuzzer(\([A-Za-z0-9]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
[ ${#fuzzers[@]} -gt 0 ] || problem "tests/fuzz/CMakeLists.txt adds no fuzz targets"
for target in "${fuzzers[@]}"; do
  grep -qw -- "$target" "$testing" || problem "$testing does not describe the fuzz target $target"
done
while IFS= read -r name; do
  grep -qxF -- "$name" <<<"$(printf '%s\n' "${fuzzers[@]}")" || problem "the docs name $name, which is no fuzz target"
done < <(grep -ohE '\b[A-Z][A-Za-z]*Fuzzer\b' "${docs[@]}" | sort -u)
while IFS= read -r program; do
  grep -qw -- "$program" "$testing" || problem "$testing does not describe the program $program"
done < <(sed -n 's/^add_executable(\([A-Za-z0-9_-]\{1,\}\).*/\1/p' tests/*/CMakeLists.txt tools/bench/CMakeLists.txt)
for script in $(git ls-files --cached --others --exclude-standard '*.sh'); do
  grep -qF -- "$script" "${docs[@]}" || problem "no doc names the script $script"
done

step "the status cadence"
# One wording wherever the cadence is told; each place may break its lines anywhere.
cadence="about every 31 seconds"
for file in README.md data/man/quorvane-monitor.1 data/metainfo/com.quorvane.Monitor.metainfo.xml.in \
  cmake/Packaging.cmake; do
  tr -s ' \n' '  ' <"$file" | grep -qF -- "$cadence" || problem "$file does not say the status request goes $cadence"
done

step "links between the docs"
for file in "${docs[@]}"; do
  while IFS= read -r target; do
    [ -e "$(dirname "$file")/$target" ] || problem "$file links to $target, which does not exist"
  done < <(grep -oE '\]\([^)#:]+(#[^)]*)?\)' "$file" | sed 's/^](\([^)#]*\).*/\1/' | sort -u)
done

if [ "$problems" -ne 0 ]; then
  echo "Docs checks: $problems problem(s)." >&2
  exit 1
fi
echo "Docs checks passed."
