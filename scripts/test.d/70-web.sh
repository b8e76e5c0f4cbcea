# The web player: the library and the player core built as WebAssembly with
# Debian's emscripten, the core's native tests, and the page end to end in
# Debian's chromium driven by playwright-core (from npm, never a downloaded
# browser); then the element's npm package, installed into a scratch project,
# type-checked, bundled by esbuild and played there.
APT_PACKAGES=(cmake make g++ libgtest-dev libasound2-dev emscripten node-acorn nodejs chromium)
# Debian's npm, unless the node installed already brings its own (NodeSource's
# nodejs does, and conflicts with Debian's npm).
command -v npm >/dev/null 2>&1 || APT_PACKAGES+=(npm)

stage_main() {
  local out=$BUILD_ROOT/web
  VORNWEB_WERROR=ON bash "$ROOT/web/build.sh" --tests
  run_ctest "$out/native"
  local status=0
  # The page's resampler alone, under node's own test runner.
  if node --test "$ROOT/web/tests/resampler.test.mjs"; then report_counts 1 0; else report_counts 0 1; status=1; fi

  (cd "$ROOT/web" && npm ci --no-audit --no-fund --loglevel=error)
  node "$ROOT/web/tests/browser.test.mjs" "$out/dist" "$out/test-films" "$out/artefacts" || status=1
  if [ -f "$out/artefacts/counts" ]; then
    report_counts $(cat "$out/artefacts/counts")
    rm -f "$out/artefacts/counts"
  else
    report_counts 0 1
  fi
  log "web artefacts (screenshots, exported frame) in $out/artefacts"

  local tarball package_status=0
  tarball=$(bash "$ROOT/web/pack.sh" --built)
  rm -f "$out/npm-test/counts"
  node "$ROOT/web/tests/npm_package.test.mjs" "$tarball" "$out/test-films" "$out/npm-test" || package_status=$?
  if [ -f "$out/npm-test/counts" ]; then
    report_counts $(cat "$out/npm-test/counts")
  else
    report_counts 0 1
  fi
  [ $status -ne 0 ] || status=$package_status
  return $status
}
