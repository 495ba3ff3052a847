#!/usr/bin/env bash
# Peak memory of `plumeo-cli process` on large PNG files: makes the pictures (small files with many
# pixels, written by a few lines of Python), runs the command on each under /usr/bin/time -v and
# reports the maximum resident set size. A measurement, not a test: it asserts nothing.
#
# Usage: bench/png-memory.sh [PLUMEO_CLI]   (default: build/release, else build/bench, else build/dev)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-}"
if [ -z "$cli" ]; then
  for preset in release bench dev; do
    if [ -x "$root/build/$preset/src/cli/plumeo-cli" ]; then cli="$root/build/$preset/src/cli/plumeo-cli"; break; fi
  done
fi
[ -n "$cli" ] && [ -x "$cli" ] || { echo "png-memory: no plumeo-cli (build one, or name it)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "png-memory: needs GNU time (the 'time' package)" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# make_png PATH WIDTH HEIGHT DEPTH INTERLACED: an RGB picture of horizontal gradients, eight bands.
make_png() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, depth, interlaced = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "1"
bpp = 3 * depth // 8
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
rows = {}
def row(band):  # one full row of pixels for a band of rows
    if band not in rows:
        out = bytearray()
        for x in range(w):
            v = (x * 255 // max(1, w - 1) + band * 29) % 256
            px = (v, 255 - v, (band * 37) % 256)
            out += bytes(px) if depth == 8 else b"".join(struct.pack(">H", c * 257) for c in px)
        rows[band] = bytes(out)
    return rows[band]
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
z = zlib.compressobj(6)
idat = []
def emit(data):
    c = z.compress(b"\0" + data)
    if c: idat.append(c)
if interlaced:
    cache = {}
    for p, (x0, y0, dx, dy) in enumerate(passes):
        if x0 >= w: continue
        for y in range(y0, h, dy):
            band = y * 8 // h
            key = (p, band)
            if key not in cache:
                full = row(band)
                cache[key] = b"".join(full[x * bpp:(x + 1) * bpp] for x in range(x0, w, dx))
            emit(cache[key])
else:
    for y in range(h):
        emit(row(y * 8 // h))
idat.append(z.flush())
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, 2, 0, 0, 1 if interlaced else 0)))
    f.write(chunk(b"IDAT", b"".join(idat)))
    f.write(chunk(b"IEND", b""))
PY
}

# peak LABEL ARGS...: runs plumeo-cli process on the files and prints the peak RSS.
peak() {
  local label="$1"
  shift
  local album="$work/album"
  rm -rf "$album"
  if ! /usr/bin/time -v -o "$work/time.txt" env HOME="$work" "$cli" process --quiet --seed 1 --album "$album" "$@" \
      2>"$work/err.txt"; then
    echo "png-memory: $label failed: $(cat "$work/err.txt")" >&2
  fi
  local kib
  kib=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$work/time.txt")
  local secs
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
  printf '%-44s %8.1f MiB  %s\n' "$label" "$(echo "$kib / 1024" | bc -l)" "$secs"
}

echo "making the pictures in $work ..." >&2
make_png "$work/small.png" 640 480 8 0
make_png "$work/8000x8000.png" 8000 8000 8 0
make_png "$work/7800x7800-16bit.png" 7800 7800 16 0
cp "$work/7800x7800-16bit.png" "$work/7800x7800-16bit-b.png"
make_png "$work/4000x4000-interlaced.png" 4000 4000 8 1
ls -l "$work"/*.png | awk '{printf "  %-40s %10d bytes\n", $9, $5}' | sed "s|$work/||" >&2

echo "plumeo-cli: $cli"
printf '%-44s %12s  %s\n' "picture" "peak RSS" "wall time"
peak "640x480 (the program itself)" "$work/small.png"
peak "8000x8000, 8-bit" "$work/8000x8000.png"
peak "7800x7800, 16-bit" "$work/7800x7800-16bit.png"
peak "two 7800x7800 16-bit, --jobs 2" --jobs 2 "$work/7800x7800-16bit.png" "$work/7800x7800-16bit-b.png"
peak "4000x4000, 8-bit, interlaced (held whole)" "$work/4000x4000-interlaced.png"
