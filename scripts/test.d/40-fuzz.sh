# Fuzzing: a clang build of the libFuzzer targets (ASan+UBSan, coverage on
# the whole library) replays every committed corpus and crasher, then each
# target fuzzes for a short while (VORNFILM_FUZZ_SECONDS, default 60) from a
# scratch copy of its corpus, JOBS targets at a time. A crash, leak, timeout
# or oversized allocation fails the stage; the input that caused it is left
# in $BUILD_ROOT/fuzz/runs/<target>/. See fuzz/README.md for long runs.
# The program's libraries too: the info target links its core, the inputs
# target its readers.
APT_PACKAGES=(cmake make clang libclang-rt-14-dev llvm libgtest-dev libasound2-dev pkg-config libspng-dev libdeflate-dev libgif-dev
  libsndfile1-dev libsoxr-dev libsdl2-dev libcli11-dev nlohmann-json3-dev libmagickcore-6.q16-dev)

fuzz_one() { # build-dir target seconds
  local dir=$1 name=$2 seconds=$3 seeds=$2 work
  case $name in info | check | layout) seeds=film ;; esac
  work=$dir/runs/$name
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$ROOT/fuzz/corpus/$seeds/"* "$work/corpus/"
  if [ -d "$ROOT/fuzz/crashers/$name" ]; then cp "$ROOT/fuzz/crashers/$name/"* "$work/corpus/"; fi
  VORNFILM_AUDIO=null ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n 10 "$dir/fuzz/fuzz_$name" "$work/corpus" -dict="$ROOT/fuzz/vornfilm.dict" \
    -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
    -artifact_prefix="$work/" -print_final_stats=1 >"$work/log" 2>&1
}

fuzz_summary() { # build-dir target status
  local log=$1/runs/$2/log done execs
  done=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
  execs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -n 1)
  printf '%-11s %-6s execs %-9s %s\n' "$2" "$3" "${execs:-?}" "$(sed -E 's/^#[0-9]+[[:space:]]+DONE[[:space:]]*//' <<<"$done")"
}

stage_main() {
  local dir=$BUILD_ROOT/fuzz seconds=${VORNFILM_FUZZ_SECONDS:-60} targets name passed=0 failed=0
  cmake -S "$ROOT" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=OFF \
    -DVORNFILM_SANITIZE=address,undefined -DVORNFILM_FUZZ=ON -DVORNFILM_BENCH=OFF
  targets=$(cmake --build "$dir" --target help | sed -nE 's/^\.\.\. (fuzz_[a-z0-9]+)$/\1/p' |
    grep -v -e '^fuzz_seeds$' -e '^fuzz_make_seeds$' | sed 's/^fuzz_//' | sort)
  [ -n "$targets" ] || { log "no fuzz targets configured"; return 1; }
  # shellcheck disable=SC2046
  cmake --build "$dir" -j "$JOBS" --target $(sed 's/^/fuzz_/' <<<"$targets")
  log "replaying the corpora and crashers"
  run_ctest "$dir" -R '^fuzz_.*_corpus$'
  log "fuzzing each target for ${seconds}s"
  export -f fuzz_one
  export ROOT
  local statuses
  statuses=$(printf '%s\n' $targets | xargs -P "$JOBS" -I{} bash -c \
    'if fuzz_one "$0" {} "$1"; then echo "{} ok"; else echo "{} FAILED"; fi' "$dir" "$seconds")
  while read -r name status; do
    fuzz_summary "$dir" "$name" "$status"
    if [ "$status" = ok ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$dir/runs/$name/log" | head -n 20 || true
    fi
  done < <(sort <<<"$statuses")
  report_counts "$passed" "$failed"
  [ "$failed" -eq 0 ]
}
