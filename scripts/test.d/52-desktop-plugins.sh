# The image viewers' plugins: the gdk-pixbuf loader through GObject's Python
# bindings and gdk-pixbuf-thumbnailer, and the Qt image plugins through
# QImageReader and QMovie on the offscreen platform, each against what
# `vornfilm export` draws of the same films; then both installed under a
# prefix of one's own.
APT_PACKAGES=(cmake make g++ pkg-config libgtest-dev libasound2-dev shared-mime-info
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin python3-gi gir1.2-gdkpixbuf-2.0 qtbase5-dev qt6-base-dev)

stage_main() {
  local dir=$BUILD_ROOT/desktop-plugins
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TOOLS=ON -DVORNFILM_GDK_PIXBUF=ON -DVORNFILM_QT=ON
  # The changelog goes with every installed component.
  cmake --build "$dir" -j "$JOBS" --target pixbufloader_vornfilm vornfilm_program desktop_plugin_films \
    desktop_film_frames vornfilm_debian_changelog vornfilm_qt_plugins desktop_qt5_plugin desktop_qt6_plugin
  local status=0 counts
  run_ctest "$dir" -R '^desktop_' || status=1
  # Installed under a prefix of one's own, as the docs say.
  counts=$(mktemp)
  echo "0 1" > "$counts"
  PLUGIN_INSTALL_TEST_COUNTS=$counts bash "$ROOT/tests/desktop/plugin_install_test.sh" "$dir" \
    "$dir/tests/desktop/films/depth8_doubled.film" || status=1
  report_counts $(cat "$counts")
  rm -f "$counts"
  return $status
}
