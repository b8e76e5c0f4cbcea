#!/usr/bin/env bash
# PNG export of a 380-frame animation on 1, 2, 4, 8... threads beside ffmpeg
# converting the same GIF: wall times (hyperfine, median of its runs), each
# thread count's speed-up over one thread and its share of the ideal, and
# ffmpeg's time over ours. The load average is printed first: other work on
# the machine moves these figures.
#   bash bench/scripts/export_threads.sh [BUILD_DIR] [--threads "1 2 4 8"] [--testdata DIR]
# BUILD_DIR holds bin/vornfilm (default build/native). The animation pans
# over ../shared/testdata/harvesters.gif when it is there, else over
# gradients of our own: 400 x 300, 380 frames, 256 colours each.
#   ours:   vornfilm export -y anim.film -o f%04d.png -j N
#   ffmpeg: ffmpeg -y -i anim.gif -fps_mode passthrough f%04d.png
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$ROOT/build/native
THREADS="1 2 4 8"
TESTDATA=$ROOT/../shared/testdata
[ $# -gt 0 ] && [ "${1#--}" = "$1" ] && { BUILD=$1; shift; }
while [ $# -gt 0 ]; do
  case $1 in
    --threads) THREADS=$2; shift 2 ;;
    --testdata) TESTDATA=$2; shift 2 ;;
    *) echo "usage: $0 [BUILD_DIR] [--threads \"1 2 4 8\"] [--testdata DIR]"; exit 2 ;;
  esac
done
PYTHON=${PYTHON:-python3} # with Pillow
VORNFILM=$BUILD/bin/vornfilm
for tool in hyperfine ffmpeg "$PYTHON"; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 1; }
done
[ -x "$VORNFILM" ] || { echo "no $VORNFILM: build first"; exit 1; }
WORK=$(mktemp -d /tmp/vornfilm-export-threads-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

"$PYTHON" - "$TESTDATA/harvesters.gif" "$WORK/anim.gif" <<'PY'
import os, sys
from PIL import Image
if os.path.exists(sys.argv[1]):
    photo = Image.open(sys.argv[1]).convert("RGB")
else:
    photo = Image.new("RGB", (1165, 859))
    photo.putdata([((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256) for y in range(859) for x in range(1165)])
frames = []
for i in range(380):
    x, y = (i * 2) % (photo.width - 400), (i * 3) % (photo.height - 300)
    frames.append(photo.crop((x, y, x + 400, y + 300)).quantize(256, dither=Image.Dither.NONE))
frames[0].save(sys.argv[2], save_all=True, append_images=frames[1:], duration=40, loop=0)
PY
"$VORNFILM" make -y -o "$WORK/anim.film" --gif "$WORK/anim.gif" > /dev/null
mkdir -p "$WORK/ours" "$WORK/ffmpeg"

# The median wall time of a command in seconds.
wall() { # name command
  hyperfine --warmup 1 --min-runs 5 --style none --export-json "$WORK/$1.json" "$2" > /dev/null
  "$PYTHON" -c "import json,sys; print('%.3f' % json.load(open(sys.argv[1]))['results'][0]['median'])" "$WORK/$1.json"
}
calc() { "$PYTHON" -c "print('%.2f' % ($1))"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
ffmpeg_time=$(wall ffmpeg "ffmpeg -v error -y -i $WORK/anim.gif -fps_mode passthrough $WORK/ffmpeg/f%04d.png")
printf '%-28s %8s %9s %10s %11s\n' command "wall s" speed-up "per core" "ffmpeg/ours"
printf '%-28s %8s\n' "ffmpeg" "$ffmpeg_time"
one=""
for n in $THREADS; do
  t=$(wall "j$n" "$VORNFILM export -y $WORK/anim.film -o $WORK/ours/f%04d.png -j $n")
  [ -n "$one" ] || one=$t
  printf '%-28s %8s %8sx %9s%% %10sx\n' "vornfilm export -j $n" "$t" "$(calc "$one / $t")" \
    "$(calc "100 * $one / ($n * $t)")" "$(calc "$ffmpeg_time / $t")"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
