#!/usr/bin/env bash
# The web player's frame time as WebAssembly (node) against the same core
# built natively, in one run: bench/web/frame_time.cpp built both ways.
#   bash bench/scripts/web_frame_time.sh [ROOT]
# ROOT is the source tree to measure (default: this one).
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ROOT=$(cd "${1:-$HERE}" && pwd)
OUT=${VORNFILM_BUILD_ROOT:-$ROOT/build}/web-bench
JOBS=${JOBS:-4}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cmake -S "$ROOT/web/core" -B "$OUT/native" -DCMAKE_BUILD_TYPE=Release -DVORNWEB_TESTS=OFF -DVORNWEB_BENCH=ON >/dev/null
cmake --build "$OUT/native" -j "$JOBS" --target web_frame_bench >/dev/null
emcmake cmake -S "$ROOT/web/core" -B "$OUT/wasm" -DCMAKE_BUILD_TYPE=Release -DVORNWEB_BENCH=ON >/dev/null
cmake --build "$OUT/wasm" -j "$JOBS" --target web_frame_bench >/dev/null

native=$("$OUT/native/web_frame_bench")
wasm=$(node "$OUT/wasm/web_frame_bench.js")
echo "native:"; echo "$native"
echo "wasm (node):"; echo "$wasm"
paste <(echo "$wasm") <(echo "$native") | awk -F'\t' '{
  split($1, w, "  +"); n = split($2, v, " ");
  printf "%-24s wasm / native %.2f\n", w[1], $1 ~ /ms/ ? (substr($1, 26) + 0) / (substr($2, 26) + 0) : 0 }'
