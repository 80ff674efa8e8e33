#!/bin/sh
# Regenerates the committed PNG icons from qzmusic.svg (needs rsvg-convert from librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 32 48 64; do
  out="hicolor/${size}x${size}/apps/qzmusic.png"
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" --format png --output "$out" qzmusic.svg
done
