# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer.
APT_PACKAGES=(cmake make g++ libgtest-dev libasound2-dev)

stage_main() {
  local dir=$BUILD_ROOT/sanitizers
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVORNFILM_WERROR=ON \
    -DVORNFILM_SANITIZE=address,undefined -DVORNFILM_TOOLS=OFF -DVORNFILM_FUZZ_REPLAY=ON
  cmake --build "$dir" -j "$JOBS"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$dir"
}
