#!/usr/bin/env bash
# The Debian packages that `cpack -G DEB` made, installed and used as a user
# would: the program, `import vornfilm`, the GStreamer plugin through
# gst-discoverer-1.0 and gst-play-1.0, and the desktop files.
#   bash tests/packages/package_test.sh MODE DEB_DIR FILM
# MODE "install": apt-get installs the packages for real, then removes them
# (as root, on a throwaway machine). MODE "extract": dpkg -x unpacks them into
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
packages=(libvornfilm0 libvornfilm-dev vornfilm python3-vornfilm gstreamer1.0-vornfilm)
files=()
for name in "${packages[@]}"; do
  deb=$(ls "$debs"/${name}_*.deb 2>/dev/null | head -n 1)
  check "cpack made $name" test -n "$deb"
  [ -n "$deb" ] && files+=("$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")")
done

root=
if [ "$mode" = install ]; then
  check "apt-get installs the packages" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${files[@]}"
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
check "the headers build a program" bash -c '
  printf "#include <vornfilm/vornfilm.h>\nint main(void) { VornFilm f; VornFilm_Init(&f); return f.frameCount != -1; }\n" > "$1/use.c" &&
  cc -I"$2/usr/include" "$1/use.c" -o "$1/use" $(PKG_CONFIG_SYSROOT_DIR=$2 PKG_CONFIG_LIBDIR=$(dirname "$(find "$2"/usr/lib -name vornfilm.pc -print -quit)") pkg-config --libs vornfilm) &&
  "$1/use"' _ "$scratch" "$root"
check "the man page is installed and reads cleanly" bash -c '
  page=$1/usr/share/man/man1/vornfilm.1.gz
  [ -s "$page" ] && [ -z "$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)" ] &&
    zcat "$page" | groff -man -Tascii -P-cbou | grep -q "^   vornfilm export"' _ "$root"
check "the desktop files work" bash "$here/../desktop/desktop_test.sh" "$root" /usr "$film"

if [ "$mode" = install ]; then
  check "apt-get removes the packages" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=900 purge -y -qq "${packages[@]}"
  check "nothing is left" bash -c '! command -v vornfilm && ! dpkg-query -W libvornfilm0 2>/dev/null | grep -q . &&
    ! ls /usr/lib/*/gstreamer-1.0/libgstvornfilm.so 2>/dev/null'
fi

echo "packages ($mode): $passed passed, $failed failed"
echo "$passed $failed" > "${PACKAGE_TEST_COUNTS:-/dev/null}"
[ "$failed" -eq 0 ]
