# Installing: `cmake --install` of the program, library, Python module,
# GStreamer plugin and desktop files into a scratch root, where the MIME type,
# thumbnailer and application entry are tried as a desktop uses them.
APT_PACKAGES=(cmake make g++ pkg-config libasound2-dev pybind11-dev python3-dev python3-numpy
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev shared-mime-info libglib2.0-bin xdg-utils desktop-file-utils)

stage_main() {
  local dir=$BUILD_ROOT/packages status=0
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DVORNFILM_GSTREAMER=ON -DVORNFILM_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 \
    -DVORNFILM_PYTHON_INSTALL_DIR=lib/python3/dist-packages
  cmake --build "$dir" -j "$JOBS"
  local root=$dir/staged
  rm -rf "$root"
  DESTDIR=$root cmake --install "$dir" > /dev/null
  local counts
  counts=$(mktemp)
  DESKTOP_TEST_COUNTS=$counts bash "$ROOT/tests/desktop/desktop_test.sh" "$root" /usr "$dir/demo/demo.film" || status=1
  report_counts $(cat "$counts" 2>/dev/null || echo "0 1")
  rm -f "$counts"
  return $status
}
