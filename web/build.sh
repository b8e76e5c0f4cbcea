#!/usr/bin/env bash
# Builds the web player into $VORNFILM_BUILD_ROOT/web/dist (default
# build/web/dist): the library and the player core as WebAssembly (Debian's
# emscripten), the page, and the demo film made with the film writer.
#   bash web/build.sh            the page
#   bash web/build.sh --tests    also the core's native tests and the test films
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_ROOT=${VORNFILM_BUILD_ROOT:-$ROOT/build}
OUT=$BUILD_ROOT/web
JOBS=${JOBS:-$(nproc)}
tests=OFF
[ "${1:-}" = --tests ] && tests=ON

# Debian's emscripten finds its node modules (acorn) here, whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Natively: the film writer, for the demo film and the test films.
cmake -S "$ROOT/web/core" -B "$OUT/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNWEB_TESTS=$tests \
  -DVORNWEB_WERROR=${VORNWEB_WERROR:-OFF} >/dev/null
targets=(make_films)
[ $tests = ON ] && targets+=(web_core_test)
cmake --build "$OUT/native" -j "$JOBS" --target "${targets[@]}"

# The WebAssembly module: the same library sources and posix platform layer.
emcmake cmake -S "$ROOT/web/core" -B "$OUT/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DVORNWEB_WERROR=${VORNWEB_WERROR:-OFF} >/dev/null
cmake --build "$OUT/wasm" -j "$JOBS" --target vornfilm_core

rm -rf "$OUT/dist" "$OUT/test-films"
mkdir -p "$OUT/dist" "$OUT/test-films"
page=$ROOT/web/page
cp "$page"/{index.html,app.js,style.css,sw.js,favicon.svg,example.html} "$OUT/dist/"
# The element as one ES module: the module's loader, then the page sources it
# imports, without their imports of each other.
{
  echo "// <vorn-film>: the vornfilm film element (vorn-film.wasm beside it). Built by web/build.sh."
  sed '/^export default /d' "$OUT/wasm/vorn-film-core.js"
  for part in core.js audio.js vorn-film.js; do
    sed "/^import .* from '\.\/.*';\$/d" "$page/$part"
  done
} > "$OUT/dist/vorn-film.js"
cp "$OUT/wasm/vorn-film-core.wasm" "$OUT/dist/vorn-film.wasm"
"$OUT/native/make_films" "$OUT/dist/demo.film" "$OUT/test-films"
echo "web player built in $OUT/dist"
