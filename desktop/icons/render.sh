#!/usr/bin/env bash
# Redraws the committed logo pictures from logo.svg. Maintainers run it after
# changing the drawing; the build only embeds the results.
#   needs: rsvg-convert (librsvg2-bin), convert (imagemagick)
#   writes: logo.png (512 x 512), logo.ico (one 256 x 256 image),
#           32x32.rgba (the default window icon: 4,096 bytes of raw RGBA, rows top to bottom)
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rsvg-convert -w 512 -h 512 logo.svg -o "$tmp/512.png"
rsvg-convert -w 256 -h 256 logo.svg -o "$tmp/256.png"
rsvg-convert -w 32 -h 32 logo.svg -o "$tmp/32.png"

convert "$tmp/512.png" -strip -define png:compression-level=9 logo.png
convert "$tmp/256.png" -strip -define icon:auto-resize=256 logo.ico
convert "$tmp/32.png" -depth 8 RGBA:32x32.rgba

test "$(stat -c %s 32x32.rgba)" -eq 4096
