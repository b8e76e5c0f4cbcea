#!/usr/bin/env bash
# A folder of films converted by engines that spread work over machines, run
# here on this one: GNU parallel through its local login ":" running
# `vornfilm export` on each film, and Dask distributed (a LocalCluster)
# through the Python module. Both must give what one `vornfilm export` of
# every film gives: the same PNG frames and WAV soundtracks.
#   bash tests/distributed/distributed_test.sh PROGRAM PYTHONPATH FILM
set -uo pipefail
program=$1 pythonpath=$2 film=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export PATH=$(cd "$(dirname "$program")" && pwd):$PATH PYTHONPATH=$pythonpath VORNFILM_AUDIO=null
passed=0 failed=0
check() { # description command...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

films=$scratch/films
mkdir -p "$films"
cp "$film" "$films/demo.film"
# Films of other depths, doubled pixels and a name with a space.
check "the films are written" /usr/bin/python3 - "$films" <<'PY'
import sys, numpy as np, vornfilm
folder = sys.argv[1]
tone = (np.sin(np.arange(4000) / 9.0) * 9000).astype(np.int16)
y, x = np.mgrid[0:24, 0:40]
vornfilm.write(folder + "/one bit.film", [((x + y + i) // 3 % 2).astype(np.uint8) for i in range(5)],
               palette=[(0, 0, 0), (250, 240, 10)], bits_per_pixel=1, shift=(2, 2), fps=10,
               sounds=[("pcm", 11025, tone)], events={1: [0]})
vornfilm.write(folder + "/true colour.film",
               [np.dstack([x * 6 + i, y * 10, np.full_like(x, 40 * i)]).astype(np.uint8) for i in range(6)],
               bits_per_pixel=32, fps=5, sounds=[("adpcm", 22050, tone)], events={0: [0], 4: [0]})
PY

# One run of the program over every film: what the others must match.
check "vornfilm export of every film" bash -c 'vornfilm export "$1"/*.film -o "$2/%n/f%04d.png" > /dev/null &&
  vornfilm export "$1"/*.film -o "$2/%n.wav" > /dev/null' _ "$films" "$scratch/one"
check "the reference holds every film" test "$(ls "$scratch/one" | wc -l)" -eq 6

# As docs/distributed.md gives it, with this machine as the only login.
(cd "$scratch" && parallel --will-cite --sshlogin : --transferfile {} --return 'out/{/.}' --return 'out/{/.}.wav' \
  --cleanup 'vornfilm export {} -o out/%n/f%04d.png && vornfilm export {} -o out/%n.wav' \
  ::: films/*.film > parallel.log 2>&1)
check "GNU parallel runs every export" test $? -eq 0
check "GNU parallel leaves the films in place" test "$(ls "$films" | wc -l)" -eq 3
check "GNU parallel gives the same files, byte for byte" diff -r "$scratch/one" "$scratch/out"

check "Dask converts the folder" bash -c '/usr/bin/python3 "$1" --workers 2 "$2" "$3" > "$4" 2>&1 || { cat "$4"; false; }' _ \
  "$here/../../python/examples/dask_export.py" "$films" "$scratch/dask" "$scratch/dask.log"
check "Dask gives the same frames and soundtracks" /usr/bin/python3 - "$films" "$scratch/one" "$scratch/dask" <<'PY'
import os, struct, sys
import numpy as np, vornfilm
from PIL import Image
films, one, dask = sys.argv[1:]
def sound(path):
    """(channels, rate, bits, sample bytes) of a RIFF WAVE file, of either fmt layout."""
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    chunks, at = {}, 12
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        chunks[tag] = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    channels, rate = struct.unpack_from("<HI", chunks[b"fmt "], 2)
    bits = struct.unpack_from("<H", chunks[b"fmt "], 14)[0]
    return channels, rate, bits, chunks[b"data"]
def listing(root):
    return sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
assert listing(one) == listing(dask), (listing(one), listing(dask))
pictures = 0
for name in listing(one):
    a, b = os.path.join(one, name), os.path.join(dask, name)
    if name.endswith(".png"):
        pa, pb = (np.asarray(Image.open(p).convert("RGB")) for p in (a, b))
        assert pa.shape == pb.shape and (pa == pb).all(), name
        pictures += 1
    else:
        sa, sb = sound(a), sound(b)
        assert sa[:3] == sb[:3] == (2, 44100, 16), (name, sa[:3], sb[:3])
        assert len(sa[3]) > 0 and sa[3] == sb[3], (name, len(sa[3]), len(sb[3]))
frames = sum(vornfilm.open(os.path.join(films, f)).frame_count for f in os.listdir(films))
assert pictures == frames, (pictures, frames)
PY

echo "distributed: $passed passed, $failed failed"
echo "$passed $failed" > "${DISTRIBUTED_TEST_COUNTS:-/dev/null}"
[ "$failed" -eq 0 ]
