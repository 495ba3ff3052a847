#!/usr/bin/env bash
# Loads photoshare-devserver and reports what it costs it. First four scan bombs at once (JPEGs that
# take seconds to decode without the server's scan limit): how long their refusals take, and how long
# the gallery keeps a visitor waiting meanwhile. Then many uploads: the server's resident memory (now
# and at peak) after N uploads, and how long the gallery takes to answer with N stored. Then the CPU
# time a server spends while it has run out of file descriptors.
#
#   bench/devserver-load.sh [N] [JOBS]        (default: 1000 uploads, 4 at a time)
#
# Needs: a release build (cmake --preset release && cmake --build --preset release --target
# photoshare-devserver; BIN=... names another binary), curl, cjpeg (tools/install-deps.sh bench),
# openssl, prlimit, python3. Everything runs on 127.0.0.1 with a temporary store, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bin=${BIN:-$root/build/release/src/devserver/photoshare-devserver}
count=${1:-1000}
jobs=${2:-4}
app=marvik-plumeo
key=k2vq8r0xwzt5ndm4a
[ -x "$bin" ] || { echo "devserver-load: build photoshare-devserver first ($bin)" >&2; exit 2; }
for tool in curl cjpeg openssl prlimit python3; do
  command -v "$tool" >/dev/null || { echo "devserver-load: needs $tool" >&2; exit 2; }
done

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One picture of about the size Plumeo sends at most: 480 x 360 of noise, which compresses badly.
{ printf 'P6\n480 360\n255\n'; head -c $((480 * 360 * 3)) /dev/urandom; } > "$work/noise.ppm"
cjpeg -quality 90 "$work/noise.ppm" > "$work/picture.jpg"
# The upload entry for a JPEG file.
entry_of() {
  printf '<entry xmlns="http://purl.org/atom/ns#"><title>by Plumeo</title>'
  printf '<raw_data mode="base64" type="image/jpeg">'
  base64 -w0 "$1"
  printf '</raw_data></entry>'
}
entry_of "$work/picture.jpg" > "$work/entry.xml"

"$bin" --listen 127.0.0.1:0 --store "$work/store" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "${port:-}" ] || { cat "$work/server.log" >&2; exit 1; }
url=http://127.0.0.1:$port

rss() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$server/status"; }
rss_start=$(rss VmRSS)

# An X-WSSE value for user $1 (one user per upload: a nonce is accepted once per user).
wsse() {
  local user=$1 created nonce password digest
  created=$(date +%Y-%m-%dT%H:%M:%S%z)
  nonce=$(openssl rand -hex 14)
  password=$(printf '%s%s' "$user" "$key" | openssl sha1 -r | cut -c1-40)
  digest=$(printf '%s%s%s' "$nonce" "$created" "$password" | openssl sha1 -binary | base64)
  printf 'UsernameToken Username="%s", PasswordDigest="%s", Created="%s", Nonce="%s"' \
    "$user" "$digest" "$created" "$(printf '%s' "$nonce" | base64)"
}

# best, median and worst of the numbers (seconds) on standard input, in milliseconds.
spread() {
  sort -n | awk '{ t[NR] = $1 * 1000 } END { printf "best %.1f ms, median %.1f ms, worst %.1f ms (%d)", t[1], t[int((NR + 1) / 2)], t[NR], NR }'
}

# Four scan bombs at once: a flat grey progressive JPEG of 2048 x 2048 whose last scan (a first AC
# scan, so each repetition is a valid one) comes 10000 times, a few bytes a scan and a pass over the
# whole picture each. The server refuses each after its scan limit; the gallery is asked meanwhile.
scan_bombs() {
  printf '0,1,2: 0-0, 0, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n' > "$work/scans.txt"
  { printf 'P6\n2048 2048\n255\n'; head -c $((2048 * 2048 * 3)) /dev/zero | tr '\0' '\200'; } > "$work/grey.ppm"
  cjpeg -scans "$work/scans.txt" "$work/grey.ppm" > "$work/progressive.jpg"
  python3 - "$work/progressive.jpg" "$work/bomb.jpg" 10000 <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
last = data.rindex(b'\xff\xda')
scan = data[last:-2]
open(sys.argv[2], 'wb').write(data[:-2] + scan * (int(sys.argv[3]) - 4) + b'\xff\xd9')
PY
  entry_of "$work/bomb.jpg" > "$work/bomb.xml"
  local pids=() i
  for i in 1 2 3 4; do
    curl -s -o "$work/bomb-$i.body" -w '%{http_code} %{time_total}\n' -H "X-WSSE: $(wsse "bomb-$i")" \
      --data-binary "@$work/bomb.xml" "$url/app/$app/upload" > "$work/bomb-$i.out" &
    pids+=($!)
  done
  : > "$work/gallery-meanwhile"
  while kill -0 "${pids[@]}" 2>/dev/null; do
    curl -s -o /dev/null -w '%{time_total}\n' "$url/" >> "$work/gallery-meanwhile"
  done
  wait "${pids[@]}"
  local refused=0
  for i in 1 2 3 4; do
    [ "$(cut -d' ' -f1 "$work/bomb-$i.out")" = 400 ] && grep -q 'too many scans' "$work/bomb-$i.body" &&
      refused=$((refused + 1))
  done
  echo "$refused of 4 refused (400, too many scans) in $(cut -d' ' -f2 "$work"/bomb-*.out | spread);" \
       "GET / meanwhile: $(spread < "$work/gallery-meanwhile")"
}
bombs=$(scan_bombs)

# Out of file descriptors: a second server limited to 64, 100 idle connections; the CPU time it
# spends in the next 2 s (the listener should wait, not spin).
starved_cpu() {
  prlimit --nofile=64 "$bin" --listen 127.0.0.1:0 --store "$work/starved" --max-connections 1000 \
    > "$work/starved.log" 2>&1 &
  local pid=$! port="" i
  for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/starved.log")
    [ -n "$port" ] && break
    sleep 0.1
  done
  local fds=()
  for i in $(seq 100); do exec {fd}<>"/dev/tcp/127.0.0.1/$port"; fds+=("$fd"); done
  sleep 0.5
  local before after
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep 2
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  for fd in "${fds[@]}"; do exec {fd}>&-; done
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (after - before) * 1000 / $(getconf CLK_TCK) )) ms of CPU in 2 s" \
       "($(grep -c 'cannot accept' "$work/starved.log") warning(s) logged)"
}

# One upload as user bench-N.
upload() {
  curl -s -o /dev/null -w '%{http_code}\n' -H "X-WSSE: $(wsse "bench-$1")" \
    --data-binary "@$work/entry.xml" "$url/app/$app/upload"
}
export -f upload wsse
export key app url work

start=$(date +%s.%N)
seq "$count" | xargs -P "$jobs" -I{} bash -c 'upload {}' > "$work/statuses"
end=$(date +%s.%N)
created=$(grep -c '^201$' "$work/statuses" || true)

# The gallery's first page and a deep one: best and median of 21 requests each.
timings() {
  for _ in $(seq 21); do curl -s -o /dev/null -w '%{time_total}\n' "$url$1"; done | sort -n |
    awk '{ t[NR] = $1 * 1000 } END { printf "best %.1f ms, median %.1f ms", t[1], t[11] }'
}
gallery=$(timings /)
deep=$(timings "/?page=$(( (count + 49) / 50 ))")
photo=$(timings /photos/1.jpg)
starved=$(starved_cpu)

{
  echo "# photoshare-devserver under $count uploads"
  echo
  echo "$(date -u +%F), $(nproc) cores; $(stat -c %s "$work/picture.jpg") byte JPEG per upload" \
       "($(stat -c %s "$work/entry.xml") byte entry), $jobs at a time."
  echo
  echo "- 4 scan bombs at once ($(stat -c %s "$work/bomb.xml") byte entry each): $bombs"
  echo "- uploads: $created of $count got 201, in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
  echo "- server memory: VmRSS $((rss_start / 1024)) MiB at start, $(( $(rss VmRSS) / 1024 )) MiB after;" \
       "peak (VmHWM) $(( $(rss VmHWM) / 1024 )) MiB"
  echo "- GET / with $created stored: $gallery"
  echo "- GET /?page=$(( (count + 49) / 50 )) (the oldest): $deep"
  echo "- GET /photos/1.jpg: $photo"
  echo "- store: $(du -sh "$work/store" | cut -f1)"
  echo "- out of file descriptors (64, with 100 connections waiting): $starved"
}
