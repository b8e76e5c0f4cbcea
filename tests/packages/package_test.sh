#!/usr/bin/env bash
# The Debian packages that `cpack -G DEB` made, checked by lintian, installed
# and used as a user would: the program, `import vornfilm`, the GStreamer
# plugin through gst-discoverer-1.0 and gst-play-1.0, pkg-config, the desktop
# files and the bash completion; then purged, leaving nothing behind.
#   bash tests/packages/package_test.sh MODE DEB_DIR FILM
# MODE "install": apt-get installs the packages for real, then purges them
# (as root, on a throwaway machine or where /etc, /usr and /var are overlays
# of a mount namespace of the test's own). MODE "extract": dpkg -x unpacks them into
# a scratch root and the environment points there; apt-get only simulates the
# installation, to check that every dependency can be met.
set -uo pipefail
mode=$1 debs=$2 film=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0 failed=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
packages=(libvornfilm0 libvornfilm-dev vornfilm python3-vornfilm gstreamer1.0-vornfilm gdk-pixbuf-loader-vornfilm
  qt5-image-formats-plugin-vornfilm qt6-image-formats-plugin-vornfilm vlc-plugin-vornfilm)
files=()
for name in "${packages[@]}"; do
  deb=$(ls "$debs"/${name}_*.deb 2>/dev/null | head -n 1)
  check "cpack made $name" test -n "$deb"
  [ -n "$deb" ] && files+=("$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")")
done

# Debian's own checks of the packages. The tags left are named, with why, in
# docs/packages.md.
kept='initial-upload-closes-no-bugs'
check "lintian reports no errors and no warnings" bash -c '
  out=$(lintian --tag-display-limit 0 "${@:2}" 2>&1 | grep -E "^[EW]: " | grep -vE "^[EW]: [^ ]+ ($1)( |\$)")
  [ -z "$out" ] || { echo "$out"; false; }' _ "$kept" "${files[@]}"
# The copyright file: Debian's machine-readable form, with the licence of
# LICENSE word for word.
licence=$(sed '1,/^Copyright/d' "$here/../../LICENSE" | sed '/./,$!d')
for deb in "${files[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  check "$name carries /usr/share/doc/$name/copyright with the licence" bash -c '
    text=$(dpkg-deb --fsys-tarfile "$1" | tar -xO "./usr/share/doc/$2/copyright") &&
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" <<<"$text" &&
    grep -qx "License: Expat" <<<"$text" &&
    [ "$(sed -n "/^License: /,\$ { /^License: /d; s/^ //; s/^\.\$//; p }" <<<"$text")" = "$3" ]' _ "$deb" "$name" "$licence"
  # apt shows the summary, then the text as lines of one space and words,
  # which it joins and wraps, none of them past 80 columns.
  check "apt show gives $name's description wrapped" bash -c '
    desc=$(apt show "$1" 2>/dev/null | sed -n "/^Description: /,/^[A-Z][A-Za-z-]*: / p" | sed -e "\$ { /^[A-Z][A-Za-z-]*: /d }" -e "/^\$/d")
    summary=$(head -n 1 <<<"$desc") body=$(tail -n +2 <<<"$desc")
    [ -n "$body" ] && [ ${#summary} -le 80 ] && [[ $summary != "Description: $2"* ]] &&
      ! grep -qvE "^ [^ ]" <<<"$body" && ! grep -qE "^.{81}" <<<"$body"' _ "$deb" "$name"
done

root=
if [ "$mode" = install ]; then
  check "apt-get installs the packages" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${files[@]}"
  # Before anything imports it: bytecode of every module, made on install.
  python_dir=/usr/lib/python3/dist-packages/vornfilm
  check "the Python module is compiled on install" bash -c '
    for source in "$1"/*.py; do
      name=$(basename "$source" .py)
      ls "$1/__pycache__/$name".cpython-*.pyc > /dev/null 2>&1 || { echo "no bytecode of $source"; exit 1; }
    done' _ "$python_dir"
else
  check "apt-get can meet every dependency" bash -c 'apt-get -s -o Debug::NoLocking=1 install "$@" > /dev/null' _ "${files[@]}"
  root=$scratch/root
  for deb in "${files[@]}"; do dpkg -x "$deb" "$root"; done
  libdir=$(dirname "$(find "$root" -name 'libvornfilm.so.0' -print -quit)")
  export PATH=$root/usr/bin:$PATH LD_LIBRARY_PATH=$libdir PYTHONPATH=$root/usr/lib/python3/dist-packages \
    GST_PLUGIN_PATH=$libdir/gstreamer-1.0
fi
export GST_REGISTRY=$scratch/registry.bin VORNFILM_AUDIO=null

check "the program runs" bash -c 'vornfilm --version | grep -q "^vornfilm [0-9]"'
check "the program is the packaged one" test "$(command -v vornfilm)" = "$root/usr/bin/vornfilm"
check "the program reads a film" bash -c 'vornfilm info "$1" | grep -q "status        loads"' _ "$film"
check "import vornfilm" /usr/bin/python3 - "$film" "$root" <<'PY'
import sys, vornfilm
film = vornfilm.open(sys.argv[1])
assert vornfilm.__file__.startswith(sys.argv[2] + "/usr/lib/python3/dist-packages/"), vornfilm.__file__
assert film.frame_count > 0 and film.frame(0).shape == film.size[::-1], (film.frame_count, film.size)
PY
check "GStreamer finds the plugin" bash -c 'gst-inspect-1.0 vornfilmdemux > /dev/null'
check "gst-discoverer-1.0 sees the film's video and sound" \
  bash -c 'out=$(gst-discoverer-1.0 "$1") && grep -q "Duration: 0:00:0[1-9]" <<<"$out" &&
    grep -q "video #" <<<"$out" && grep -q "audio #" <<<"$out"' _ "$film"
check "gst-play-1.0 plays the film" \
  gst-play-1.0 --no-interactive -q --videosink=fakesink --audiosink="fakesink sync=true" "$film"
check "pkg-config --cflags vornfilm adds no include folder but /usr/include" bash -c '
  flags=$(PKG_CONFIG_LIBDIR=$(dirname "$(find "$1"/usr/lib -name vornfilm.pc -print -quit)") pkg-config --cflags vornfilm) &&
  [[ $flags =~ ^\ *(-I/usr/include)?\ *$ ]] || { echo "pkg-config --cflags vornfilm: $flags"; false; }' _ "$root"
check "the headers build a program" bash -c '
  printf "#include <vornfilm/vornfilm.h>\nint main(void) { VornFilm f; VornFilm_Init(&f); return f.frameCount != -1; }\n" > "$1/use.c" &&
  cc -I"$2/usr/include" "$1/use.c" -o "$1/use" $(PKG_CONFIG_SYSROOT_DIR=$2 PKG_CONFIG_LIBDIR=$(dirname "$(find "$2"/usr/lib -name vornfilm.pc -print -quit)") pkg-config --libs vornfilm) &&
  "$1/use"' _ "$scratch" "$root"
check "the man page is installed and reads cleanly" bash -c '
  page=$1/usr/share/man/man1/vornfilm.1.gz
  [ -s "$page" ] && [ -z "$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)" ] &&
    zcat "$page" | groff -man -Tascii -P-cbou | grep -q "^   vornfilm export"' _ "$root"
check "the desktop files work" bash "$here/../desktop/desktop_test.sh" "$root" /usr "$film"
check "GTK's image library opens the film" bash "$here/../desktop/pixbuf_package_check.sh" "$mode" "$root" "$film"
for major in 5 6; do
  check "Qt $major reads the film" bash "$here/../desktop/qt_package_check.sh" "$major" "$mode" "$root" "$film"
done
check "VLC finds the module and plays the film" bash "$here/../vlc/vlc_package_check.sh" "$mode" "$root" "$film"

if [ "$mode" = install ]; then
  check "apt-get removes the packages" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "${packages[@]}"
  check "nothing is left" bash -c '! command -v vornfilm && ! ls /usr/lib/*/gstreamer-1.0/libgstvornfilm.so 2>/dev/null &&
    for name in "$@"; do
      ! dpkg-query -W -f="\${db:Status-Status}\n" "$name" 2>/dev/null | grep -qv "^not-installed\$" &&
        ! [ -e "/usr/share/doc/$name" ] || { echo "$name is left"; exit 1; }
    done' _ "${packages[@]}"
  check "nothing is left under dist-packages" bash -c '
    left=$(find /usr/lib/python3/dist-packages -path "*vornfilm*" | head)
    [ -z "$left" ] || { echo "left: $left"; false; }'
  check "gdk-pixbuf's loaders cache forgets the loader" \
    bash -c '! grep -q pixbufloader-vornfilm "$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)"'
  check "VLC's plugin cache forgets the module" bash "$here/../vlc/vlc_package_check.sh" removed "$root" "$film"
fi

echo "packages ($mode): $passed passed, $failed failed"
echo "$passed $failed" > "${PACKAGE_TEST_COUNTS:-/dev/null}"
[ "$failed" -eq 0 ]
