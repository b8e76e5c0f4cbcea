#!/usr/bin/env bash
# GIF export of three films, interleaved round by round between two builds
# of the program (or one alone): the best and median wall time of each, their
# ratio, and whether both wrote the same bytes. The films are made with
# `vornfilm make` from the pictures of bench/scripts/make_animations.py:
# "sprite" (a ball over a photo), "pan" (a sliding photo), "flat" (cartoon
# shapes), each at 8 bits, and "flat" again with its pixels doubled across.
#   bash bench/scripts/export_gif.sh NEW_BUILD_DIR [OLD_BUILD_DIR] [--rounds N]
# Each BUILD_DIR holds bin/vornfilm. Other work on the machine moves these
# figures: the load average is printed first.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
ROUNDS=7
builds=()
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) ROUNDS=$2; shift 2 ;;
    -*) echo "usage: $0 NEW_BUILD_DIR [OLD_BUILD_DIR] [--rounds N]"; exit 2 ;;
    *) builds+=("$1"); shift ;;
  esac
done
[ ${#builds[@]} -ge 1 ] || { echo "usage: $0 NEW_BUILD_DIR [OLD_BUILD_DIR] [--rounds N]"; exit 2; }
PYTHON=${PYTHON:-python3} # with Pillow and numpy
for b in "${builds[@]}"; do [ -x "$b/bin/vornfilm" ] || { echo "no $b/bin/vornfilm: build first"; exit 1; }; done
NEW=${builds[0]}/bin/vornfilm
WORK=$(mktemp -d /tmp/vornfilm-export-gif-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

"$PYTHON" "$ROOT/bench/scripts/make_animations.py" "$WORK/pictures" > /dev/null
films=()
for name in sprite pan flat; do
  "$NEW" make -y -o "$WORK/$name.film" --depth 8 "$WORK/pictures/$name/f%04d.png" > /dev/null
  films+=("$name")
done
"$NEW" make -y -o "$WORK/flat_doubled.film" --depth 8 --double x "$WORK/pictures/flat/f%04d.png" > /dev/null
films+=(flat_doubled)

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
# Seconds of one export.
run() { # program film out
  local start end
  start=$(date +%s.%N)
  "$1" export -y "$2" -o "$3" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
stats() { sort -n | awk '{ t[NR] = $1 } END { printf "%.3f %.3f\n", t[1], t[int((NR + 1) / 2)] }'; }
printf '%-14s %18s' film "new best/median s"
[ ${#builds[@]} -ge 2 ] && printf ' %18s %9s %5s' "old best/median s" "old/new" same
echo
for name in "${films[@]}"; do
  : > "$WORK/new.times"; : > "$WORK/old.times"
  for ((r = 0; r < ROUNDS; ++r)); do
    run "$NEW" "$WORK/$name.film" "$WORK/new.gif" >> "$WORK/new.times"
    [ ${#builds[@]} -ge 2 ] && run "${builds[1]}/bin/vornfilm" "$WORK/$name.film" "$WORK/old.gif" >> "$WORK/old.times"
  done
  read -r nb nm < <(stats < "$WORK/new.times")
  printf '%-14s %8s / %-7s' "$name" "$nb" "$nm"
  if [ ${#builds[@]} -ge 2 ]; then
    read -r ob om < <(stats < "$WORK/old.times")
    same=no; cmp -s "$WORK/new.gif" "$WORK/old.gif" && same=yes
    printf ' %8s / %-7s %8.2fx %5s' "$ob" "$om" "$(echo "$om / $nm" | bc -l)" "$same"
  fi
  echo
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
