# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# program and its tests too, with the C++ library's own checks
# (_GLIBCXX_ASSERTIONS); then the export pipeline's tests once under
# ThreadSanitizer, which builds only what they need.
APT_PACKAGES=(cmake make g++ libgtest-dev libasound2-dev)

stage_main() {
  local dir=$BUILD_ROOT/sanitizers status=0
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVORNFILM_WERROR=ON \
    -DVORNFILM_SANITIZE=address,undefined -DVORNFILM_TOOLS=ON -DVORNFILM_FUZZ_REPLAY=ON \
    -DCMAKE_CXX_FLAGS=-D_GLIBCXX_ASSERTIONS
  cmake --build "$dir" -j "$JOBS"
  # The libraries the program opens at run time (SDL, ImageMagick) keep
  # what they allocate until the process ends.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$ROOT/tests/support/leaks_of_opened_libraries.supp \
    run_ctest "$dir" -E '^program_play_test$' || status=1
  # A player stopped by a signal part way can leave what its window and the
  # wave output hold at that moment: its memory errors count, leaks not.
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest "$dir" -R '^program_play_test$' || status=1

  local threads=$BUILD_ROOT/thread-sanitizer
  cmake -S "$ROOT" -B "$threads" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON \
    -DVORNFILM_SANITIZE=thread -DVORNFILM_TOOLS=ON
  cmake --build "$threads" -j "$JOBS" --target program_export_pipeline_unit_test program_export_jobs_test
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    run_ctest "$threads" -R '^program_export_(pipeline_unit|jobs)_test$' || status=1
  return $status
}
