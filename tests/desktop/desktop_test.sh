#!/usr/bin/env bash
# The desktop files as installed under a scratch root (DESTDIR): the MIME
# type recognises films by name and by content, the thumbnailer entry runs
# and writes frame 0 at the size asked for, and the application entry is
# valid and registered for films; the bash completion completes verbs,
# options, their values and the files each verb reads.
#   bash tests/desktop/desktop_test.sh ROOT PREFIX FILM
# ROOT holds the installed tree (ROOT/PREFIX/share/..., ROOT/PREFIX/bin/vornfilm;
# ROOT may be empty for a real install); FILM is any film.
set -uo pipefail
root=$1 prefix=$2 film=$3
share=$root$prefix/share
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

# Our own data folder first, then the system's (for the base types); the
# installed program on PATH, its library beside it.
export XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=$share:/usr/share PATH=$root$prefix/bin:$PATH
library=$(find "$root$prefix" -name 'libvornfilm.so*' -printf '%h\n' -quit)
export LD_LIBRARY_PATH=${library}${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
mkdir -p "$XDG_DATA_HOME"
check "the MIME database takes the type" update-mime-database "$share/mime"

content_type() { gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
cp "$film" "$scratch/demo.film"
cp "$film" "$scratch/named-otherwise.bin"
# The same film without its "RATE" chunk starts with "PALE".
check "the film starts with RATE" test "$(head -c 4 "$film")" = RATE
rate_length=$(od -An -tu4 -j4 -N4 "$film" | tr -d ' ')
tail -c +$(( ((rate_length + 3) / 4) * 4 + 1 )) "$film" > "$scratch/pale-first"
printf 'RATE of exchange, PALE ale, ZOLF\n' > "$scratch/notes.bin"
check "a .film file is a film" test "$(content_type "$scratch/demo.film")" = video/x-vornfilm
check "a film under another name is a film by its content" \
  test "$(content_type "$scratch/named-otherwise.bin")" = video/x-vornfilm
check "a film that starts with PALE is a film by its content" \
  test "$(content_type "$scratch/pale-first")" = video/x-vornfilm
check "text that starts with RATE is not a film" test "$(content_type "$scratch/notes.bin")" != video/x-vornfilm
check "xdg-mime names the type" \
  test "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$scratch/named-otherwise.bin")" = video/x-vornfilm
check "the type has its description" \
  grep -q "vornfilm animation film" "$share/mime/video/x-vornfilm.xml"

# The thumbnailer, run as a file manager runs it.
entry=$share/thumbnailers/vornfilm.thumbnailer
check "the thumbnailer is for films" grep -qx 'MimeType=video/x-vornfilm;' "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
exec_line=${exec_line//%i/$scratch/demo.film}
exec_line=${exec_line//%o/$scratch/thumb.png}
exec_line=${exec_line//%s/64}
read -r -a command <<<"$exec_line"
check "the thumbnailer runs" "${command[@]}"
png_side() { # file byte-offset: a big-endian 32-bit word
  od -An -tu1 -j "$2" -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}'
}
check "the thumbnail is a PNG" test "$(head -c 8 "$scratch/thumb.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a
width=$(png_side "$scratch/thumb.png" 16) height=$(png_side "$scratch/thumb.png" 20)
check "the thumbnail's longer side is the size asked for (${width}x$height)" \
  test "$(( width > height ? width : height ))" -eq 64

# The application entry.
app=$share/applications/vornfilm.desktop
check "the application entry is valid" desktop-file-validate "$app"
check "the application entry plays films" grep -qx "Exec=vornfilm play %f" "$app"
update-desktop-database "$share/applications"
check "films open with the player" bash -c "gio mime video/x-vornfilm | grep -q vornfilm.desktop"

# The bash completion, as bash calls it on TAB: the words so far (the last
# is being completed) against what it offers, in a folder of files of each kind.
completion=$share/bash-completion/completions/vornfilm
mkdir -p "$scratch/files/folder"
touch "$scratch/files/a.film" "$scratch/files/b.png" "$scratch/files/c.gif" "$scratch/files/d.txt"
completes() { # offered words...
  local want=$1
  shift
  local got
  got=$(cd "$scratch/files" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _vornfilm
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' _ "$completion" "$@")
  [ "$got" = "$want" ] || { echo "completing '$*': got '$got', wanted '$want'"; return 1; }
}
check "bash completion is registered for vornfilm" \
  bash -c 'source "$1" && complete -p vornfilm | grep -q "_vornfilm"' _ "$completion"
while IFS='|' read -r want words; do
  read -r -a words <<<"$words"
  [ "${words[-1]}" = "''" ] && words[-1]=
  check "bash completes '${words[*]}'" completes "$want" vornfilm "${words[@]}"
done <<'CASES'
--help --version export info make pack play thumbnail unpack |''
export |ex
--frames |export --fr
-j |export -j
1 16 32 4 8 |make --depth ''
mean |make --timing m
|export --scale ''
a.film folder |info ''
a.film folder |export -y ''
b.png c.gif folder |make ''
a.film b.png c.gif d.txt folder |export a.film -o ''
CASES

echo "desktop: $passed passed, $failed failed"
echo "$passed $failed" > "${DESKTOP_TEST_COUNTS:-/dev/null}"
[ "$failed" -eq 0 ]
