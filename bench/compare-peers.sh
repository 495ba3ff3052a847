#!/usr/bin/env bash
# Times `plumeo-cli process` side by side with the lower bound (djpeg -scale 1/4 + cjpeg -quality 90)
# and the fastest peer (libvips in one process), on the peers' inputs; measures peak memory and the
# batch throughput of --jobs 2 against --jobs 1. Ratios are taken from runs made in the same session.
#
#   bench/compare-peers.sh [OUT]        (default OUT: bench/out)
#
# Needs: tools/install-deps.sh build bench, a release build (cmake --preset release && cmake --build
# --preset release), and the peers' folder (../shared/peers, or PEERS=...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
peers=${PEERS:-$root/../shared/peers}
out=${1:-$here/out}
data=${DATA:-$here/data}
cli=$root/build/release/src/cli/plumeo-cli
runs=${RUNS:-15}
mkdir -p "$out"
shm=$(mktemp -d /dev/shm/plumeo-bench.XXXXXX)
trap 'rm -rf "$shm"' EXIT

[ -x "$cli" ] || { echo "compare-peers: build the release preset first" >&2; exit 2; }
[ -f "$data/cam24mp.jpg" ] || sh "$peers/make-data.sh" "$data"
vips="$out/vips_inproc"
[ -x "$vips" ] || g++ -O2 -o "$vips" "$peers/vips_inproc.cpp" $(pkg-config --cflags --libs vips-cpp)

# The peers draw the Screen pass, a 0.6 vignette and a sepia matrix; a seed whose coin draws Screen
# and the tsepia effect give us the same work.
seed=1
while :; do
  screen=$("$cli" process -q --seed "$seed" --effect tsepia --album "$shm/probe" --report - "$data/cam1600.jpg" |
           grep -o '"screen":[a-z]*' | cut -d: -f2)
  [ "$screen" = true ] && break
  seed=$((seed + 1))
done
plumeo="$cli process -q --seed $seed --effect tsepia --album $shm/album"

{
echo "# plumeo-cli process against the lower bound and libvips in one process"
echo
echo "$(date -u +%F), $(nproc) cores; seed $seed (Screen drawn), effect tsepia, vignette on; $runs runs each."
echo
} > "$out/summary.md"

for name in cam12mp_o6 cam24mp; do
  in="$data/$name.jpg"
  # R: an 801 px result as PPM, for the lower bound's encode half.
  rm -rf "$shm/album"; $plumeo "$in"
  djpeg -outfile "$shm/R.ppm" "$shm"/album/*.jpg
  lb="sh -c 'djpeg -scale 1/4 -outfile /dev/null $in && exec cjpeg -quality 90 -outfile $shm/lb.jpg $shm/R.ppm'"
  hyperfine -N -w 3 -r "$runs" --export-markdown "$out/$name.md" --export-json "$out/$name.json" \
    -n lower-bound "$lb" \
    -n plumeo-cli --prepare "rm -rf $shm/album" "$plumeo $in" \
    -n vips-inproc "$vips $in $shm/vips" >/dev/null
  echo "## $name" >> "$out/summary.md"
  cat "$out/$name.md" >> "$out/summary.md"
  echo >> "$out/summary.md"
  # Peak resident memory, median of three runs (GNU time, KiB).
  for cmd in plumeo-cli vips-inproc; do
    case $cmd in
      plumeo-cli) c="$plumeo $in" ;;
      vips-inproc) c="$vips $in $shm/vips" ;;
    esac
    peaks=$(for i in 1 2 3; do rm -rf "$shm/album"; /usr/bin/time -f %M $c 2>&1 >/dev/null | tail -1; done | sort -n)
    echo "peak RSS $name $cmd: $(echo "$peaks" | sed -n 2p) KiB" >> "$out/summary.md"
  done
  echo >> "$out/summary.md"
done

# Batch throughput: 20 pictures (the 12 MP and 24 MP inputs, ten times each), --jobs 1 against --jobs 2.
batch=()
for i in $(seq 1 10); do
  ln -sf "$data/cam12mp_o6.jpg" "$shm/a$i.jpg"; ln -sf "$data/cam24mp.jpg" "$shm/b$i.jpg"
  batch+=("$shm/a$i.jpg" "$shm/b$i.jpg")
done
hyperfine -N -w 1 -r 5 --export-markdown "$out/jobs.md" \
  -n jobs-1 --prepare "rm -rf $shm/album" "$plumeo --jobs 1 ${batch[*]}" \
  -n jobs-2 --prepare "rm -rf $shm/album" "$plumeo --jobs 2 ${batch[*]}" >/dev/null
{ echo "## 20 pictures, --jobs 1 against --jobs 2"; cat "$out/jobs.md"; echo; } >> "$out/summary.md"

# Pixel work, beside memcpy.
"$root/build/release/bench/pipeline_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only \
  2>/dev/null | grep -E '_median' > "$out/pipeline_bench.txt"
{ echo "## Pixel work (Google Benchmark, medians of 5)"; echo '```'; cat "$out/pipeline_bench.txt"; echo '```'; } >> "$out/summary.md"
cat "$out/summary.md"
