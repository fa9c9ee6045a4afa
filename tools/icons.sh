#!/bin/sh
# Renders the hicolor PNG sizes of the icon from data/icons/tarnwick.svg.
# The PNGs are committed, so a build needs no SVG renderer; run this after
# changing the SVG (rsvg-convert from Debian's librsvg2-bin).
set -eu
cd "$(dirname "$0")/../data/icons"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" tarnwick.svg -o "hicolor/${size}x${size}/apps/tarnwick.png"
done
