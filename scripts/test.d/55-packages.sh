# Installing: `cmake --install` of everything (program, library, Python
# module, GStreamer plugin, VLC module, desktop files) into a scratch root, where the MIME
# type, thumbnailer, application entry and bash completion are tried as a
# desktop uses them; a folder of films converted by GNU parallel and by Dask;
# then the Debian packages from `cpack -G DEB`, checked by lintian, installed
# for real and purged again. As root that happens in a mount namespace of the
# stage's own, where /etc, /usr and /var are overlays that vanish with it, so
# the machine is left as it was (or on a throwaway CI machine, CI=true, where
# the namespace cannot be made); otherwise the packages are unpacked with
# dpkg -x into a scratch root with the environment pointing there
# (VORNFILM_PACKAGE_TEST=install, overlay or extract chooses).
APT_PACKAGES=(cmake make g++ pkg-config dpkg-dev groff-base libasound2-dev pybind11-dev python3-dev python3-numpy
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
  gstreamer1.0-plugins-base-apps shared-mime-info libglib2.0-bin xdg-utils desktop-file-utils
  parallel python3-distributed python3-pil lintian bash-completion libgdk-pixbuf-2.0-dev python3-gi gir1.2-gdkpixbuf-2.0
  qtbase5-dev qt6-base-dev libvlccore-dev vlc-bin vlc-plugin-base util-linux)

stage_main() {
  local dir=$BUILD_ROOT/packages status=0
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DVORNFILM_TOOLS=ON -DVORNFILM_GSTREAMER=ON -DVORNFILM_GDK_PIXBUF=ON -DVORNFILM_QT=ON -DVORNFILM_VLC=ON -DVORNFILM_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3 \
    -DVORNFILM_PYTHON_INSTALL_DIR=lib/python3/dist-packages
  cmake --build "$dir" -j "$JOBS"
  local root=$dir/staged counts
  counts=$(mktemp)
  rm -rf "$root"
  DESTDIR=$root cmake --install "$dir" > /dev/null
  DESKTOP_TEST_COUNTS=$counts bash "$ROOT/tests/desktop/desktop_test.sh" "$root" /usr "$dir/demo/demo.film" || status=1
  report_counts $(cat "$counts" 2>/dev/null || echo "0 1")
  echo "0 1" > "$counts"
  DISTRIBUTED_TEST_COUNTS=$counts bash "$ROOT/tests/distributed/distributed_test.sh" "$dir/bin/vornfilm" "$dir/python" \
    "$dir/demo/demo.film" || status=1
  report_counts $(cat "$counts")

  local debs=$dir/debs mode=${VORNFILM_PACKAGE_TEST:-}
  if [ -z "$mode" ]; then
    mode=extract
    if [ "$(id -u)" -eq 0 ]; then
      if in_overlay true 2> /dev/null; then mode=overlay; elif [ "${CI:-}" = true ]; then mode=install; fi
    fi
  fi
  rm -rf "$debs"
  (cd "$dir" && cpack -G DEB -B "$debs" > /dev/null) || { report_counts 0 1; return 1; }
  log "packages: $(cd "$debs" && ls ./*.deb | tr '\n' ' ') ($mode)"
  echo "0 1" > "$counts"
  if [ "$mode" = overlay ]; then
    PACKAGE_TEST_COUNTS=$counts in_overlay bash "$ROOT/tests/packages/package_test.sh" install "$debs" "$dir/demo/demo.film" ||
      status=1
  else
    PACKAGE_TEST_COUNTS=$counts bash "$ROOT/tests/packages/package_test.sh" "$mode" "$debs" "$dir/demo/demo.film" || status=1
  fi
  report_counts $(cat "$counts")
  rm -f "$counts"
  return $status
}

# Runs a command in a mount namespace of its own where /etc, /usr and /var
# are overlays of the machine's: what it installs or removes there is gone
# when it ends.
in_overlay() { # command...
  local layers status=0
  layers=$(mktemp -d)
  unshare --mount --propagation private bash -c '
    layers=$1
    shift
    for d in etc usr var; do
      mkdir -p "$layers/$d" "$layers/$d-work"
      mount -t overlay overlay -o "lowerdir=/$d,upperdir=$layers/$d,workdir=$layers/$d-work" "/$d" || exit 125
    done
    exec "$@"' _ "$layers" "$@" || status=$?
  rm -rf "$layers"
  return $status
}
