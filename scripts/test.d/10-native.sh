# The native build with warnings as errors, and its tests.
APT_PACKAGES=(cmake make g++ pkg-config libgtest-dev libbenchmark-dev libasound2-dev)

stage_main() {
  local dir=$BUILD_ROOT/native
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TOOLS=ON -DVORNFILM_BENCH=ON -DVORNFILM_FUZZ_REPLAY=ON
  cmake --build "$dir" -j "$JOBS"
  run_ctest "$dir"
}
