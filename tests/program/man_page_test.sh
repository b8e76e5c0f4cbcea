#!/usr/bin/env bash
# The man page the build makes: groff reads it without a warning, and it has
# a section for every verb the program lists, naming every option that the
# verb's --help lists.
#   bash tests/program/man_page_test.sh MAN_PAGE PROGRAM
set -euo pipefail
page=$1 program=$2
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns about $page: $warnings"
# Plain text: no bold or underlining by overstriking.
text=$(groff -man -Tascii -P-cbou "$page")
# whatis reads "name \- summary" from the NAME section's source.
awk '/^\.SH/ { on = ($0 == ".SH \"NAME\"") ; next } on' "$page" | grep -q '^vornfilm \\- [a-z]' ||
  fail "the NAME section is not 'vornfilm \\- summary'"
for option in --help --version; do
  grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" <<<"$text" || fail "$option is not named"
done

verbs=$("$program" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }')
[ -n "$verbs" ] || fail "$program --help lists no verbs"
for verb in $verbs; do
  # The subsection from its heading "vornfilm VERB ..." to the next heading.
  section=$(awk -v heading="vornfilm $verb" '
    /^[^ ]/ || /^   [^ ]/ { on = (substr($0, 4) == heading || index(substr($0, 4), heading " ") == 1) ; next }
    on' <<<"$text")
  if [ -z "$section" ]; then
    fail "no section for the verb $verb"
    continue
  fi
  options=$("$program" "$verb" --help | awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on' |
    grep -oE '^ +-[^ ]+' | tr ',' '\n' | tr -d ' ' | grep -vxE -- '-h|--help')
  [ -n "$options" ] || fail "$program $verb --help lists no options"
  for option in $options; do
    grep -qE -- "(^|[^-a-z])$option([^-a-z]|$)" <<<"$section" || fail "the section of $verb does not name $option"
  done
done
[ "$status" -eq 0 ] && echo "man page: groff reads it cleanly; every verb and option is named"
exit "$status"
