# The GStreamer plugin: built with VORNFILM_GSTREAMER=ON beside the program,
# tested in pipelines and through gst-discoverer-1.0, gst-launch-1.0 and
# gst-play-1.0 (with fake sinks, and in an X window on Xvfb) against what
# `vornfilm export` writes.
APT_PACKAGES=(cmake make g++ pkg-config libgtest-dev libasound2-dev libgstreamer1.0-dev
  libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-base-apps gstreamer1.0-x xvfb xauth)

stage_main() {
  local dir=$BUILD_ROOT/gstreamer
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TOOLS=ON -DVORNFILM_GSTREAMER=ON
  # The media plugins' shared code (film_media_test) is built with the plugin.
  cmake --build "$dir" -j "$JOBS" --target gstvornfilm vornfilm_program gstreamer_film_probe \
    gstreamer_film_pipeline gstreamer_film_tools film_media_test
  run_ctest "$dir" -R '^(gstreamer_|film_media_test$)'
}
