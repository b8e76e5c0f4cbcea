#!/usr/bin/env bash
# GIF and PNG export beside ffmpeg on the same frames: sizes, times (hyperfine)
# and the ratios ours / ffmpeg (below 1: ours is smaller or faster).
#   bash bench/scripts/export_vs_ffmpeg.sh [BUILD_DIR] [--testdata DIR]
# BUILD_DIR holds bin/vornfilm and demo/demo.film (default build/native).
# The animations: the demo film, ../shared/testdata/muybridge.gif when it is
# there, and those of bench/scripts/make_animations.py.
#   GIF:  vornfilm export F -o x.gif      vs  ffmpeg -i f%04d.png x.gif (its defaults)
#                                         and ffmpeg with palettegen/paletteuse (256 colours, no dither)
#   PNG:  vornfilm export F -o f%04d.png  vs  ffmpeg -i x.gif -fps_mode passthrough f%04d.png
# Times are CPU (user + system), the mean of hyperfine's runs.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$ROOT/build/native
TESTDATA=$ROOT/../shared/testdata
[ $# -gt 0 ] && [ "${1#--}" = "$1" ] && { BUILD=$1; shift; }
while [ $# -gt 0 ]; do
  case $1 in
    --testdata) TESTDATA=$2; shift 2 ;;
    *) echo "usage: $0 [BUILD_DIR] [--testdata DIR]"; exit 2 ;;
  esac
done
VORNFILM=$BUILD/bin/vornfilm
PYTHON=${PYTHON:-python3} # with numpy and Pillow
for tool in hyperfine ffmpeg "$PYTHON"; do
  command -v $tool >/dev/null || { echo "needs $tool (apt-get install $tool)"; exit 1; }
done
[ -x "$VORNFILM" ] || { echo "no $VORNFILM: build first"; exit 1; }
WORK=$(mktemp -d /tmp/vornfilm-export-bench-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

films=()
cp "$BUILD/demo/demo.film" "$WORK/demo.vf" && films+=(demo)
if [ -f "$TESTDATA/muybridge.gif" ]; then
  "$VORNFILM" make -y -o "$WORK/muybridge.vf" --gif "$TESTDATA/muybridge.gif" >/dev/null && films+=(muybridge)
fi
"$PYTHON" "$ROOT/bench/scripts/make_animations.py" "$WORK/anim" --testdata "$TESTDATA"
for name in sprite pan flat; do
  "$VORNFILM" make -y -o "$WORK/$name.vf" --period 40 "$WORK/anim/$name/f%04d.png" >/dev/null
  films+=($name)
done

# CPU seconds of a command: the mean user + system time of hyperfine's runs.
cpu() { # name command...
  local json=$WORK/$1.json
  hyperfine --warmup 1 --min-runs 5 --style none --export-json "$json" "${@:2}" >/dev/null
  python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print('%.4f' % (r['user'] + r['system']))" "$json"
}
size() { du -cb "$@" | tail -1 | cut -f1; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / float(sys.argv[2])))" "$1" "$2"; }

printf '%-10s %6s | %10s %10s %6s %10s %6s | %7s %7s %6s | %7s %7s %6s\n' film frames \
  "gif ours" "ffmpeg" ratio "ff+palette" ratio "cpu ours" ffmpeg ratio "png cpu" ffmpeg ratio
for name in "${films[@]}"; do
  film=$WORK/$name.vf
  dir=$WORK/$name.out
  mkdir -p "$dir"
  frames=$("$VORNFILM" info --json "$film" | python3 -c "import json,sys; print(json.load(sys.stdin)['frame_count'])")
  period=$("$VORNFILM" info --json "$film" | python3 -c "import json,sys; print(json.load(sys.stdin)['frame_period_ms'])")
  rate=1000/$period
  "$VORNFILM" export -y "$film" -o "$dir/in%04d.png" >/dev/null
  ours_gif=$(cpu "$name-gif" "$VORNFILM export -y $film -o $dir/ours.gif")
  ff_gif=$(cpu "$name-ffgif" "ffmpeg -v error -y -framerate $rate -i $dir/in%04d.png $dir/ff.gif")
  ffmpeg -v error -y -framerate "$rate" -i "$dir/in%04d.png" \
    -vf "split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none" "$dir/ffpal.gif"
  ours_png=$(cpu "$name-png" "$VORNFILM export -y $film -o $dir/o%04d.png")
  ff_png=$(cpu "$name-ffpng" "ffmpeg -v error -y -i $dir/ours.gif -fps_mode passthrough $dir/f%04d.png")
  gif=$(size "$dir/ours.gif") ffgif=$(size "$dir/ff.gif") ffpal=$(size "$dir/ffpal.gif")
  printf '%-10s %6s | %10s %10s %6s %10s %6s | %7s %7s %6s | %7s %7s %6s\n' "$name" "$frames" \
    "$gif" "$ffgif" "$(ratio "$gif" "$ffgif")" "$ffpal" "$(ratio "$gif" "$ffpal")" \
    "$ours_gif" "$ff_gif" "$(ratio "$ours_gif" "$ff_gif")" "$ours_png" "$ff_png" "$(ratio "$ours_png" "$ff_png")"
  printf '%-10s %6s   png sizes: ours %s, ffmpeg %s (%s)\n' "" "" "$(size "$dir"/o*.png)" "$(size "$dir"/f*.png)" \
    "$(ratio "$(size "$dir"/o*.png)" "$(size "$dir"/f*.png)")"
done
