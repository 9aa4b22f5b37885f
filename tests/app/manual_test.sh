#!/bin/sh
# Checks that each program's manual page documents exactly the options that its --help lists, as
# the built program prints them, so that an option added later without its entry fails here.
# Usage: manual_test.sh DOC_FOLDER PROGRAM...   (each program's page is DOC_FOLDER/NAME.1)
set -eu
doc=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The first field of each line of the "Options:" block, split at commas: "-h,--help" gives -h and
# --help, "--simulate[=OPTIONS]" gives --simulate.
help_options() {
  "$1" --help | awk '
    /^Options:/ { inside = 1; next }
    inside && /^$/ { exit }
    inside && /^  -/ {
      n = split($1, names, ",")
      for (i = 1; i <= n; ++i) { sub(/\[?=.*/, "", names[i]); print names[i] }
    }
  ' | LC_ALL=C sort -u
}

# The options named in the item tags (the line after each .TP) of the OPTIONS section.
manual_options() {
  awk '
    /^\.SH / { inside = ($2 == "OPTIONS"); next }
    inside && /^\.TP/ { tag = 1; next }
    inside && tag { print; tag = 0 }
  ' "$1" | sed 's/\\-/-/g' | grep -oE '(^| )--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ' |
    LC_ALL=C sort -u
}

status=0
for program in "$@"; do
  name=$(basename "$program")
  help_options "$program" >"$work/help"
  manual_options "$doc/$name.1" >"$work/manual"
  if [ ! -s "$work/help" ]; then
    echo "$name: --help lists no options" >&2
    status=1
  fi
  for option in $(LC_ALL=C comm -23 "$work/help" "$work/manual"); do
    echo "$name: $option is missing from $name.1" >&2
    status=1
  done
  for option in $(LC_ALL=C comm -13 "$work/help" "$work/manual"); do
    echo "$name: $option is in $name.1 but missing from --help" >&2
    status=1
  done
done
exit $status
