#!/usr/bin/env bash
# The first thing to run: installs what a fresh Debian 12 machine lacks,
# builds vornfilm and its program, and plays the demo film in a window. With
# no display, it exports the demo to a GIF, a WAV and (when ffmpeg is
# installed) an MP4 instead, and says where they are.
#   bash scripts/demo.sh
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/lib.sh"
JOBS=${JOBS:-$(nproc)}
BUILD=${VORNFILM_BUILD_ROOT:-$ROOT/build}/demo

install_missing cmake make g++ pkg-config libasound2-dev libspng-dev libdeflate-dev libgif-dev libsndfile1-dev libsoxr-dev libmagickcore-6.q16-dev \
  libsdl2-dev libcli11-dev nlohmann-json3-dev

# The build's own output goes to a log, shown only when something fails.
BUILD_LOG=$BUILD.log
mkdir -p "$(dirname "$BUILD_LOG")"
quietly() { # what command...
  printf '%s... ' "$1"
  if "${@:2}" >>"$BUILD_LOG" 2>&1; then
    echo done
  else
    echo FAILED
    tail -n 60 "$BUILD_LOG"
    echo "(the whole log: $BUILD_LOG)"
    exit 1
  fi
}
: >"$BUILD_LOG"
log "building vornfilm in $BUILD"
quietly "configuring" cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVORNFILM_TESTS=OFF
quietly "compiling the library, the program and the demo film" cmake --build "$BUILD" -j "$JOBS" --target vornfilm_demo

VORNFILM=$BUILD/bin/vornfilm
echo "the program: $VORNFILM (try $VORNFILM --help)"
FILM=$BUILD/demo/demo.film
log "the demo film"
"$VORNFILM" info "$FILM"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  log "playing $FILM (space pause, left/right step, Home first frame, L loop, F fullscreen, Q quit)"
  if "$VORNFILM" play --loop --scale 2 "$FILM"; then
    exit 0
  fi
  log "no window could be opened; exporting the demo instead"
fi

OUT=$BUILD-out
mkdir -p "$OUT"
log "exporting the demo to $OUT"
"$VORNFILM" export -y "$FILM" -o "$OUT/demo.gif" --scale 2
"$VORNFILM" export -y "$FILM" -o "$OUT/demo.wav"
made=("$OUT/demo.gif" "$OUT/demo.wav")
if command -v ffmpeg >/dev/null; then
  "$VORNFILM" export -y "$FILM" -o "$OUT/demo.mp4" --scale 2
  made+=("$OUT/demo.mp4")
else
  echo "(no MP4: ffmpeg is not installed; apt-get install ffmpeg to get one)"
fi
log "done; open these:"
printf '  %s\n' "${made[@]}"
