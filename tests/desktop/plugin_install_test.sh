#!/usr/bin/env bash
# The image plugins as `cmake --install` puts them under a prefix of one's
# own, with the library and the desktop files, not the program: the library
# found through their run path, the gdk-pixbuf loader through the loaders
# cache written beside it, films recognised through the installed MIME type.
#   bash tests/desktop/plugin_install_test.sh BUILD_DIR FILM
# BUILD_DIR holds a build with the program and the plugins, and the Qt
# plugins' test programs, which read FILM's folder through the installed
# plugins.
set -uo pipefail
build=$1 film=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
passed=0 failed=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

for component in libs desktop gdk_pixbuf qt5 qt6; do
  check "cmake installs the $component component" cmake --install "$build" --prefix "$prefix" --component "$component"
done
loader=$(find "$prefix" -name libpixbufloader-vornfilm.so -print -quit)
cache=$(dirname "$(dirname "$loader")")/loaders.cache
check "the loader is installed in a loaders folder" test "$(basename "$(dirname "$loader")")" = loaders
check "the loaders cache lists the loader" grep -q "\"$loader\"" "$cache"
check "the loaders cache keeps gdk-pixbuf's own loaders" grep -q '^"gif"' "$cache"

update-mime-database "$prefix/share/mime"
check "an installed GTK viewer's library opens the film" env GDK_PIXBUF_MODULE_FILE="$cache" \
  XDG_DATA_DIRS="$prefix/share:/usr/share" /usr/bin/python3 - "$film" <<'PY'
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
animation = GdkPixbuf.PixbufAnimation.new_from_file(sys.argv[1])
assert not animation.is_static_image() and animation.get_width() > 0, animation
PY

# Qt finds image plugins in the imageformats folder under QT_PLUGIN_PATH.
for major in 5 6; do
  plugin=$(find "$prefix" -path "*/qt$major/*/imageformats/libvornfilm.so" -print -quit)
  check "the Qt $major plugin is installed in an imageformats folder" test -n "$plugin"
  check "Qt $major reads films through the installed plugin" env QT_QPA_PLATFORM=offscreen \
    QT_PLUGIN_PATH="$(dirname "$(dirname "$plugin")")" "$build/tests/desktop/desktop_qt${major}_plugin" \
    "$(dirname "$film")" --gtest_filter='*ReaderReadsEveryFrame*' --gtest_brief=1
done

echo "plugin install: $passed passed, $failed failed"
echo "$passed $failed" > "${PLUGIN_INSTALL_TEST_COUNTS:-/dev/null}"
[ "$failed" -eq 0 ]
