#!/usr/bin/env bash
# The camera app's speed and memory, in a real X server (Xvfb with openbox):
#  - launch to the window's first frame (median of RUNS launches);
#  - picture taken to result on screen, for the peers' 12 MP (EXIF 6) and 24 MP photos, beside
#    `plumeo-cli process` of the same file (medians; the ratio is app / cli);
#  - the app's peak RSS after the shots.
#   bench/app-vs-cli.sh [OUT]    (default OUT: bench/out; needs the bench preset built)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
peers=${PEERS:-$root/../shared/peers}
out=${1:-$here/out}
data=${DATA:-$here/data}
build=${BUILD:-$root/build/bench}
runs=${RUNS:-10}
bench=$build/bench/plumeo_app_bench
cli=$build/src/cli/plumeo-cli
[ -x "$bench" ] && [ -x "$cli" ] || { echo "app-vs-cli: build the bench preset first" >&2; exit 2; }
[ -f "$data/cam24mp.jpg" ] || sh "$peers/make-data.sh" "$data"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

xvfb-run -a -s "-screen 0 800x900x24" bash -s "$bench" "$cli" "$data" "$work" "$runs" > "$work/raw.txt" <<'INNER'
set -euo pipefail
bench=$1; cli=$2; data=$3; work=$4; runs=$5
openbox --sm-disable >/dev/null 2>&1 & sleep 1
export QT_QPA_PLATFORM=xcb
for _ in $(seq 1 "$runs"); do
  start=$(date +%s%N); frame=$("$bench" launch 2>/dev/null); echo "launch $(( (frame - start) / 1000 ))"
done
for input in cam12mp_o6 cam24mp; do
  "$bench" shoot "$data/$input.jpg" "$runs" 2>/dev/null | sed "s/^/$input /"
  for _ in $(seq 1 "$runs"); do
    start=$(date +%s%N)
    "$cli" process -q --album "$work/album" --defaults "$work/cli.plist" "$data/$input.jpg"
    echo "$input cli $(( ($(date +%s%N) - start) / 1000 ))"
  done
done
INNER

{
  echo "# The camera app against plumeo-cli ($runs runs each, medians)"
  echo
  launch=$(awk '/^launch/ {print $2/1000}' "$work/raw.txt" | median)
  echo "- launch to first frame: ${launch} ms (target: under 300 ms)"
  for input in cam12mp_o6 cam24mp; do
    shown=$(awk -v i="$input" '$1==i && $2=="taken-to-shown" {print $3}' "$work/raw.txt" | median)
    saved=$(awk -v i="$input" '$1==i && $2=="taken-to-shown" {print $6}' "$work/raw.txt" | median)
    clit=$(awk -v i="$input" '$1==i && $2=="cli" {print $3/1000}' "$work/raw.txt" | median)
    ratio=$(awk -v a="$shown" -v b="$clit" 'BEGIN {printf "%.2f", a/b}')
    echo "- $input: taken to shown ${shown} ms, to saved ${saved} ms; plumeo-cli process ${clit} ms; shown / cli = ${ratio}x (target: within 1.2x)"
  done
  echo "- app peak RSS: $(awk '/peak-rss/ {print $3}' "$work/raw.txt" | sort -n | tail -1 | awk '{printf "%.1f", $1/1024}') MiB (target: under 120 MiB)"
} | tee "$out/app-vs-cli.md"
