#!/usr/bin/env bash
# Builds the web player and serves it at http://127.0.0.1:8000/ (or PORT).
#   bash web/serve.sh [PORT]
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$ROOT/web/build.sh"
exec node "$ROOT/web/serve.mjs" "${VORNFILM_BUILD_ROOT:-$ROOT/build}/web/dist" --port "${1:-8000}"
