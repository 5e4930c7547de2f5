#!/usr/bin/env bash
# Writes an icon file (.ico) from a text picture:
#
#   MakeIcon.sh <picture.txt> <out.ico>
#
# The picture names its palette with "colour <character> <RRGGBBAA>" lines,
# then after a line "pixels" gives the rows from top to bottom, one
# character per pixel, all rows as wide as the picture is high (at most
# 256). Lines starting with '#' are comments. The icon holds one 32-bit
# image with alpha; its mask marks the fully transparent pixels.
set -eu -o pipefail

[ $# -eq 2 ] || { echo "usage: MakeIcon.sh picture.txt out.ico" >&2; exit 2; }
picture=$1
out=$2

declare -A colour
rows=()
in_pixels=0
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%$'\r'}
  case "$line" in
    '#'*|'') continue ;;
  esac
  if [ "$in_pixels" = 1 ]; then
    rows+=("$line")
  elif [ "$line" = pixels ]; then
    in_pixels=1
  elif [[ "$line" =~ ^colour\ (.)\ ([0-9A-Fa-f]{8})$ ]]; then
    colour["${BASH_REMATCH[1]}"]=${BASH_REMATCH[2]}
  else
    echo "MakeIcon.sh: $picture: cannot read '$line'" >&2
    exit 1
  fi
done < "$picture"

size=${#rows[@]}
if [ "$size" -lt 1 ] || [ "$size" -gt 256 ]; then
  echo "MakeIcon.sh: $picture: $size rows; expected 1 to 256" >&2
  exit 1
fi
for row in "${rows[@]}"; do
  if [ "${#row}" -ne "$size" ]; then
    echo "MakeIcon.sh: $picture: row '$row' is not $size pixels wide" >&2
    exit 1
  fi
done

bytes=""
# Appends a little-endian number of $2 bytes.
put() {
  local value=$1 count=$2 i
  for ((i = 0; i < count; i++)); do
    bytes+=$(printf '\\x%02x' $(((value >> (8 * i)) & 0xff)))
  done
}

mask_row_bytes=$((((size + 31) / 32) * 4))
pixel_bytes=$((size * size * 4))
mask_bytes=$((mask_row_bytes * size))
image_bytes=$((40 + pixel_bytes + mask_bytes))
dimension=$((size == 256 ? 0 : size))

# Icon directory with one entry.
put 0 2; put 1 2; put 1 2
put "$dimension" 1; put "$dimension" 1; put 0 1; put 0 1
put 1 2; put 32 2; put "$image_bytes" 4; put 22 4
# The image's bitmap header: twice the height, for colour and mask.
put 40 4; put "$size" 4; put $((size * 2)) 4; put 1 2; put 32 2; put 0 4
put $((pixel_bytes + mask_bytes)) 4; put 0 4; put 0 4; put 0 4; put 0 4

# Colour rows, bottom-up, blue-green-red-alpha.
for ((y = size - 1; y >= 0; y--)); do
  row=${rows[$y]}
  for ((x = 0; x < size; x++)); do
    c=${row:$x:1}
    rgba=${colour[$c]:-}
    if [ -z "$rgba" ]; then
      echo "MakeIcon.sh: $picture: '$c' is not in the palette" >&2
      exit 1
    fi
    bytes+="\\x${rgba:4:2}\\x${rgba:2:2}\\x${rgba:0:2}\\x${rgba:6:2}"
  done
done
# Mask rows, bottom-up, one bit per pixel from the high bit, set where the
# pixel is fully transparent.
for ((y = size - 1; y >= 0; y--)); do
  row=${rows[$y]}
  for ((b = 0; b < mask_row_bytes; b++)); do
    value=0
    for ((bit = 0; bit < 8; bit++)); do
      x=$((b * 8 + bit))
      if [ "$x" -lt "$size" ]; then
        rgba=${colour[${row:$x:1}]}
        [ "${rgba:6:2}" = 00 ] && value=$((value | (0x80 >> bit)))
      fi
    done
    put "$value" 1
  done
done

printf '%b' "$bytes" > "$out.tmp"
mv "$out.tmp" "$out"
