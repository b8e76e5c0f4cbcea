#!/bin/sh
# Runs a Windows program under wine with an ALSA device of its own: a "file"
# device over "null" that appends what wine plays to one file per format
# (capture-RATE-CHANNELS-BITS-FORMAT.raw) in a temporary folder, which the
# program finds in VORNFILM_CAPTURE_DIR. Wine's PulseAudio driver is turned
# off for the run, so that its ALSA driver plays.
#   with_alsa_capture.sh WINE PROGRAM [ARGS...]
set -eu
wine=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/vornfilm-capture.XXXXXX")
trap 'rm -rf "$dir"' EXIT INT TERM
cat > "$dir/alsa.conf" << CONF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$dir/capture-%r-%c-%b-%f.raw"
    format "raw"
    truncate false
}
CONF
status=0
ALSA_CONFIG_PATH=$dir/alsa.conf VORNFILM_CAPTURE_DIR=$dir \
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winepulse.drv=d" "$wine" "$@" || status=$?
exit $status
