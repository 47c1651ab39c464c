#!/usr/bin/env bash
# Draws the images of the QML bundles from the vector drawings below (ImageMagick's MVG) and
# writes them as PNG files beside the QML. Run it after changing a drawing and commit the PNGs:
# the build only packs them.
#
# The logger, the lead and the joined picture share one drawing space: the Ready panel places the
# logger and the lead so that the lead's end position is exactly where the joined picture shows it,
# so the swap from the two images to the joined one does not jump. One unit is 1/100 of a panel
# unit, the panel being 16 x 7 panel units.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
remote="$root/qml/KIVconnect_remote/images"
common="$root/qml/KIVcommonQML/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Drawing units to pixels: the window's panel is about 330 px wide, so half a unit per pixel
# keeps the pictures sharp on screens of twice that density. Drawn at one unit per pixel, then
# scaled down, which smooths the edges.
size=50%

# Open curves as polylines: ImageMagick strokes an open path as if it were closed.
bezier() { # bezier X0 Y0 X1 Y1 X2 Y2 X3 Y3: a cubic curve
  awk -v p="$*" 'BEGIN { split(p, c, " "); for (i = 0; i <= 48; i++) { t = i / 48; u = 1 - t
    printf "%.1f,%.1f ", u^3*c[1] + 3*u^2*t*c[3] + 3*u*t^2*c[5] + t^3*c[7],
                         u^3*c[2] + 3*u^2*t*c[4] + 3*u*t^2*c[6] + t^3*c[8] } }'
}
arc() { # arc CX CY R FROM-DEGREES TO-DEGREES, clockwise from the top
  awk -v p="$*" 'BEGIN { split(p, c, " "); for (i = 0; i <= 48; i++) { a = (c[4] + (c[5] - c[4]) * i / 48) * 3.14159265 / 180
    printf "%.1f,%.1f ", c[1] + c[3] * sin(a), c[2] - c[3] * cos(a) } }'
}

render() { # render NAME.mvg OUT.png
  convert -background none "mvg:$1" -resize "$size" "$2"
}

# The logger, front view, with its side socket on the right. $1: face colour, $2: light colour.
logger() {
  cat <<EOF
viewbox 0 0 480 448
stroke "#151515" stroke-width 6 fill "#2e2e2e"
roundrectangle 8,8 472,440 72,72
stroke none fill "#151515"
rectangle 452,140 472,190
fill "$1"
roundrectangle 60,60 420,388 40,40
fill "#FF9800"
path 'M 60 318 L 420 318 L 420 348 Q 420 388 380 388 L 100 388 Q 60 388 60 348 Z'
fill "$2" stroke "#151515" stroke-width 4
circle 120,120 120,142
EOF
}

# The USB lead: plug on the left, its middle 122 units from the top, cable leaving to the right.
lead() {
  cat <<EOF
viewbox 0 0 560 315
stroke none fill "#b9b9b9"
rectangle 0,98 52,147
fill "#8a8a8a"
rectangle 10,112 42,133
fill "#4a4a4a"
roundrectangle 44,78 144,167 14,14
fill "#3a3a3a"
roundrectangle 140,98 180,147 8,8
fill none stroke "#3a3a3a" stroke-width 24 stroke-linecap round stroke-linejoin round
polyline $(bezier 178 122 300 122 310 290 540 292)
EOF
}

battery() { # battery BARS COLOUR [FAIL]
  {
    cat <<EOF
viewbox 0 0 200 100
fill none stroke "#555555" stroke-width 8
roundrectangle 8,10 174,90 12,12
stroke none fill "#555555"
roundrectangle 172,34 194,66 4,4
EOF
    local x=22
    for ((i = 0; i < $1; i++)); do
      echo "fill \"$2\""
      echo "roundrectangle $x,24 $((x + 40)),76 4,4"
      x=$((x + 50))
    done
    if [ "${3:-}" = fail ]; then
      cat <<EOF
fill none stroke "#d32f2f" stroke-width 12 stroke-linecap round
line 66,28 114,72
line 114,28 66,72
EOF
    fi
  } > "$work/battery.mvg"
}

spinner() { # spinner STROKE-WIDTH
  cat <<EOF
viewbox 0 0 200 200
fill none stroke "#FFE0B2" stroke-width $1
circle 100,100 100,$((8 + $1 / 2))
stroke "#FF9800" stroke-linecap round stroke-linejoin round
polyline $(arc 100 100 $((92 - $1 / 2)) 0 100)
EOF
}

logger "#f5f5f5" "#bdbdbd" > "$work/logger.mvg"
logger "#f5f5f5" "#FF9800" > "$work/logger_light.mvg"
logger "#FFB74D" "#ffffff" > "$work/logger_face.mvg"
lead > "$work/lead.mvg"
render "$work/logger.mvg" "$remote/mkiv.png"
render "$work/lead.mvg" "$remote/wire.png"

# Joined pictures: the lead goes in behind the body, its housing meeting the socket.
joined() { # joined LOGGER.mvg OUT.png
  convert -background none "mvg:$1" "$work/body.png"
  convert -background none "mvg:$work/lead.mvg" "$work/lead.png"
  convert -size 994x448 xc:none "$work/lead.png" -geometry +434+42 -composite \
    "$work/body.png" -geometry +0+0 -composite -resize "$size" "$2"
}
joined "$work/logger.mvg" "$remote/wire_joined.png"
joined "$work/logger_light.mvg" "$remote/mkiv_flash.png"
joined "$work/logger_face.mvg" "$remote/MkFaceFlatBlackWhiteOrangeFlash.png"

battery 3 "#43a047"; render "$work/battery.mvg" "$remote/BatteryIconHigh.png"
battery 2 "#7cb342"; render "$work/battery.mvg" "$remote/BatteryIconMedium.png"
battery 1 "#FB8C00"; render "$work/battery.mvg" "$remote/BatteryIconLow.png"
battery 0 "#e53935"
echo 'fill "#e53935"' >> "$work/battery.mvg"
echo 'roundrectangle 22,24 34,76 3,3' >> "$work/battery.mvg"
render "$work/battery.mvg" "$remote/BatteryIconVeryLow.png"
battery 0 "#555555" fail; render "$work/battery.mvg" "$remote/BatteryIconFail.png"

spinner 28 > "$work/spinner.mvg"; render "$work/spinner.mvg" "$common/kivspinner.png"
spinner 8 > "$work/spinner.mvg"; render "$work/spinner.mvg" "$common/KivThinSpinner.png"

# The window and tray icon: a small logger sending upwards, on the orange tile.
cat > "$work/icon.mvg" <<EOF
viewbox 0 0 256 256
stroke none fill "#FF9800"
roundrectangle 8,8 248,248 44,44
fill "#ffffff"
roundrectangle 58,118 198,216 22,22
fill "#FF9800"
roundrectangle 76,136 180,198 12,12
fill "#ffffff"
polygon 128,30 176,84 146,84 146,104 110,104 110,84 80,84
EOF
convert -background none "mvg:$work/icon.mvg" "$remote/KIVconnect256.png"

# Smaller files: the pictures need no 16-bit channels.
for f in "$remote"/*.png "$common"/*.png; do
  convert "$f" -depth 8 -strip "PNG32:$f"
done
