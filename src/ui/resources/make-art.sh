#!/usr/bin/env bash
# Draws the program's built-in pictures: the multi-size icon and the cover shown
# before any cover file is chosen. Run by hand when the design changes; the
# outputs are committed so the build needs no image tools.
set -euo pipefail
cd "$(dirname "$0")"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

convert -size 256x256 xc:none \
  -fill '#0b2340' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill '#f39c12' -draw 'roundrectangle 8,196 247,247 40,40' -draw 'rectangle 8,196 247,220' \
  -fill white -font "$FONT" -pointsize 190 -gravity center -annotate +0-18 'V' \
  -depth 8 PNG32:icon-256.png
# 8 bits a channel: a 16-bit PNG takes several times as long to decode at start.
for s in 128 64 48 32 16; do
  convert icon-256.png -resize ${s}x${s} -depth 8 PNG32:icon-$s.png
done
convert icon-256.png icon-128.png icon-64.png icon-48.png icon-32.png icon-16.png vorka.ico

convert -size 627x503 gradient:'#0b2340'-'#02060c' \
  -fill '#f39c12' -draw 'rectangle 0,360 627,368' \
  -fill white -font "$FONT" -pointsize 120 -gravity center -annotate +0-60 'VORKA' \
  -fill '#9fb3c8' -pointsize 28 -annotate +0+60 'El juego de los retos' \
  -quality 88 portada.jpg
