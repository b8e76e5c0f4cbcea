#!/usr/bin/env bash
# The packaged gdk-pixbuf loader opens a film as GTK applications do.
#   bash tests/desktop/pixbuf_package_check.sh MODE ROOT FILM
# MODE "install": the package is installed, and gdk-pixbuf's trigger must
# have put it in the system's loaders cache. MODE "extract": it is unpacked
# under ROOT; a cache of gdk-pixbuf's loaders and the unpacked one is made.
set -euo pipefail
mode=$1 root=$2 film=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
system_cache=$(pkg-config --variable=gdk_pixbuf_cache_file gdk-pixbuf-2.0)
if [ "$mode" = install ]; then
  grep -q '/libpixbufloader-vornfilm.so"' "$system_cache"
else
  loader=$(find "$root" -name libpixbufloader-vornfilm.so -print -quit)
  system_dir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
  "$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" "$system_dir"/*.so "$loader" > "$scratch/loaders.cache"
  grep -q "\"$loader\"" "$scratch/loaders.cache"
  export GDK_PIXBUF_MODULE_FILE=$scratch/loaders.cache
  # The MIME type, from the program's package, through which films are found.
  mkdir -p "$scratch/share"
  cp -r "$root/usr/share/mime" "$scratch/share/"
  update-mime-database "$scratch/share/mime"
  export XDG_DATA_DIRS=$scratch/share:/usr/share
fi
/usr/bin/python3 - "$film" <<'PY'
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
animation = GdkPixbuf.PixbufAnimation.new_from_file(sys.argv[1])
assert not animation.is_static_image() and animation.get_width() > 0, animation
PY
