#!/usr/bin/env bash
# Loads photoshare-devserver with many uploads and reports what they cost it: its resident memory
# (now and at peak) after N uploads, and how long the gallery takes to answer with N stored. Then
# the CPU time a server spends while it has run out of file descriptors.
#
#   bench/devserver-load.sh [N] [JOBS]        (default: 1000 uploads, 4 at a time)
#
# Needs: a release build (cmake --preset release && cmake --build --preset release --target
# photoshare-devserver; BIN=... names another binary), curl, cjpeg (tools/install-deps.sh bench),
# openssl, prlimit. Everything runs on 127.0.0.1 with a temporary store, removed at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bin=${BIN:-$root/build/release/src/devserver/photoshare-devserver}
count=${1:-1000}
jobs=${2:-4}
app=marvik-plumeo
key=k2vq8r0xwzt5ndm4a
[ -x "$bin" ] || { echo "devserver-load: build photoshare-devserver first ($bin)" >&2; exit 2; }
for tool in curl cjpeg openssl prlimit; do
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
{
  printf '<entry xmlns="http://purl.org/atom/ns#"><title>by Plumeo</title>'
  printf '<raw_data mode="base64" type="image/jpeg">'
  base64 -w0 "$work/picture.jpg"
  printf '</raw_data></entry>'
} > "$work/entry.xml"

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

# One upload as user bench-N (one user per upload: a nonce is accepted once per user).
upload() {
  local user=bench-$1 created nonce password digest
  created=$(date +%Y-%m-%dT%H:%M:%S%z)
  nonce=$(openssl rand -hex 14)
  password=$(printf '%s%s' "$user" "$key" | openssl sha1 -r | cut -c1-40)
  digest=$(printf '%s%s%s' "$nonce" "$created" "$password" | openssl sha1 -binary | base64)
  curl -s -o /dev/null -w '%{http_code}\n' \
    -H "X-WSSE: UsernameToken Username=\"$user\", PasswordDigest=\"$digest\", Created=\"$created\", Nonce=\"$(printf '%s' "$nonce" | base64)\"" \
    --data-binary "@$work/entry.xml" "$url/app/$app/upload"
}
export -f upload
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
  echo "- uploads: $created of $count got 201, in $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
  echo "- server memory: VmRSS $((rss_start / 1024)) MiB at start, $(( $(rss VmRSS) / 1024 )) MiB after;" \
       "peak (VmHWM) $(( $(rss VmHWM) / 1024 )) MiB"
  echo "- GET / with $created stored: $gallery"
  echo "- GET /?page=$(( (count + 49) / 50 )) (the oldest): $deep"
  echo "- GET /photos/1.jpg: $photo"
  echo "- store: $(du -sh "$work/store" | cut -f1)"
  echo "- out of file descriptors (64, with 100 connections waiting): $starved"
}
