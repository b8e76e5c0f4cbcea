#!/usr/bin/env bash
# The packaged VLC module as VLC finds and plays it.
#   bash tests/vlc/vlc_package_check.sh MODE ROOT FILM
# MODE "install": the package is installed, so libvlc-bin's trigger must
# have put the module in VLC's plugin cache, and cvlc plays the film with it
# (as nobody when run as root: VLC refuses root). MODE "extract": it is
# unpacked under ROOT, and VLC's cache maker must take it from there.
# MODE "removed": the package is purged, and the cache must forget it.
set -euo pipefail
mode=$1 root=$2 film=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
plugins=$(pkg-config --variable=pluginsdir vlc-plugin 2>/dev/null || echo /usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/vlc/plugins)
case $mode in
removed)
  ! grep -q libvornfilm_plugin.so "$plugins/plugins.dat"
  ;;
extract)
  module=$(find "$root" -name libvornfilm_plugin.so -print -quit)
  mkdir -p "$scratch/plugins/demux"
  cp "$module" "$scratch/plugins/demux/"
  LD_LIBRARY_PATH=$(dirname "$(find "$root" -name 'libvornfilm.so.0' -print -quit)") \
    "$(dirname "$plugins")/vlc-cache-gen" "$scratch/plugins"
  grep -q libvornfilm_plugin.so "$scratch/plugins/plugins.dat"
  ;;
install)
  grep -q libvornfilm_plugin.so "$plugins/plugins.dat"
  chmod 777 "$scratch" # nobody writes the frames (and VLC its settings) there
  cp "$film" "$scratch/film.film"
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  HOME=$scratch "${as_user[@]}" cvlc -I dummy -q "$scratch/film.film" --no-sout-audio \
    --sout="#es{access-video=file,mux-video=raw,dst-video=$scratch/frames.raw}" vlc://quit
  # Every frame, at display size, 4 bytes a pixel.
  read -r frames width height < <(vornfilm info --json "$film" |
    /usr/bin/python3 -c 'import json, sys; i = json.load(sys.stdin); print(i["frame_count"], i["display_width"], i["display_height"])')
  [ "$(stat -c %s "$scratch/frames.raw")" -eq $((frames * width * height * 4)) ]
  ;;
esac
