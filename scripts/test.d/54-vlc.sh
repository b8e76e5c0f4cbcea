# The VLC module: built with VORNFILM_VLC=ON beside the program, tested in
# cvlc (headless: dummy interface, stream output to files, file audio output)
# against what `vornfilm export` writes. VLC refuses to run as root, so there
# the tests run it as nobody (setpriv).
APT_PACKAGES=(cmake make g++ pkg-config libgtest-dev libasound2-dev libvlccore-dev vlc-bin vlc-plugin-base util-linux)

stage_main() {
  local dir=$BUILD_ROOT/vlc
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_VLC=ON
  cmake --build "$dir" -j "$JOBS" --target vornfilm_vlc vornfilm_program vlc_stream_order vlc_cvlc
  run_ctest "$dir" -R '^vlc_'
}
