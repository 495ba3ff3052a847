#!/usr/bin/env bash
# Times `plumeo-cli process` against the lower bound (djpeg -scale 1/4 + cjpeg -quality 90: what the
# codecs alone take) and the fastest peer (libvips in one process), on the peers' 12 MP and 24 MP
# inputs; then a batch of 20 pictures at --jobs 1 and --jobs 2, and against two lower-bound pipelines
# side by side. Every comparison is paired: the commands run in turn (A B A B ...) and each ratio is
# taken run by run (bench/paired.py), so it holds while the machine's speed drifts.
#
#   bench/compare-peers.sh [OUT]        (default OUT: bench/out)
#   BASELINE=path/to/older/plumeo-cli bench/compare-peers.sh
#                                       also checks that both give the same album pixels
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
runs=${RUNS:-20}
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
plumeo="exec $cli process -q --seed $seed --effect tsepia --no-square --vignette --album $shm/album"

{
echo "# plumeo-cli process against the lower bound and libvips in one process"
echo
echo "$(date -u +%F), $(nproc) cores; seed $seed (Screen drawn), effect tsepia, vignette on."
echo "Wall time from fork to exit, median (min–max); ratios taken run by run (A B A B ...)."
echo
} > "$out/summary.md"

for name in cam12mp_o6 cam24mp; do
  in="$data/$name.jpg"
  # R: an 801 px result as PPM, for the lower bound's encode half.
  rm -rf "$shm/album"; sh -c "$plumeo $in"
  djpeg -outfile "$shm/R.ppm" "$shm"/album/*.jpg
  { echo "## $name"; echo; } >> "$out/summary.md"
  "$here/paired.py" --runs "$runs" --json "$out/$name.json" \
    "lower-bound=djpeg -scale 1/4 -outfile /dev/null $in && exec cjpeg -quality 90 -outfile $shm/lb.jpg $shm/R.ppm" \
    "plumeo-cli.prepare=rm -rf $shm/album" "plumeo-cli=$plumeo $in" \
    "vips-inproc=exec $vips $in $shm/vips" >> "$out/summary.md"
  echo >> "$out/summary.md"
  # Peak resident memory, median of three runs (GNU time, KiB).
  for cmd in plumeo-cli vips-inproc; do
    case $cmd in
      plumeo-cli) c="$plumeo $in" ;;
      vips-inproc) c="exec $vips $in $shm/vips" ;;
    esac
    peaks=$(for i in 1 2 3; do rm -rf "$shm/album"; /usr/bin/time -f %M sh -c "$c" 2>&1 >/dev/null | tail -1; done | sort -n)
    echo "- peak RSS, $cmd: $(echo "$peaks" | sed -n 2p) KiB" >> "$out/summary.md"
  done
  echo >> "$out/summary.md"
done

# A batch: the 12 MP and 24 MP inputs ten times each. --jobs 1 against --jobs 2, and --jobs 2 against
# two lower-bound pipelines side by side, each taking half of the pictures; one lower-bound pipeline
# taking them all shows how well the codecs alone gain from the second core on this machine.
batch=() half1=() half2=()
for i in $(seq 1 10); do
  ln -sf "$data/cam12mp_o6.jpg" "$shm/a$i.jpg"; ln -sf "$data/cam24mp.jpg" "$shm/b$i.jpg"
  batch+=("$shm/a$i.jpg" "$shm/b$i.jpg")
done
for name in cam12mp_o6 cam24mp; do
  rm -rf "$shm/album"; sh -c "$plumeo $data/$name.jpg"; djpeg -outfile "$shm/R-$name.ppm" "$shm"/album/*.jpg
done
lane() {  # one lower-bound pipeline over five pairs
  for i in "$@"; do
    printf 'djpeg -scale 1/4 -outfile /dev/null %s && cjpeg -quality 90 -outfile %s/lb%s.jpg %s && ' \
      "$shm/a$i.jpg" "$shm" "a$i" "$shm/R-cam12mp_o6.ppm"
    printf 'djpeg -scale 1/4 -outfile /dev/null %s && cjpeg -quality 90 -outfile %s/lb%s.jpg %s && ' \
      "$shm/b$i.jpg" "$shm" "b$i" "$shm/R-cam24mp.ppm"
  done
  echo true
}
lanes="( $(lane 1 2 3 4 5) ) & ( $(lane 6 7 8 9 10) ) & wait"
one_lane=$(lane 1 2 3 4 5 6 7 8 9 10)
{ echo "## 20 pictures (12 MP and 24 MP, ten each)"; echo; } >> "$out/summary.md"
"$here/paired.py" --runs "${BATCH_RUNS:-7}" --warmup 1 --base jobs-1 --base two-lower-bounds --json "$out/batch.json" \
  "jobs-1.prepare=rm -rf $shm/album" "jobs-1=$plumeo --jobs 1 ${batch[*]}" \
  "jobs-2.prepare=rm -rf $shm/album" "jobs-2=$plumeo --jobs 2 ${batch[*]}" \
  "two-lower-bounds=$lanes" "one-lower-bound=$one_lane" >> "$out/summary.md"
echo >> "$out/summary.md"

# The same album pixels as an older build, for every input and both crops.
if [ -n "${BASELINE:-}" ]; then
  { echo "## Album pixels against $BASELINE"; echo; } >> "$out/summary.md"
  for in in "$data"/*.jpg; do
    for crop in --no-square --square; do
      for side in before after; do
        b=$cli; [ $side = before ] && b=$BASELINE
        rm -rf "$shm/album"
        "$b" process -q --seed "$seed" --effect tsepia $crop --vignette --album "$shm/album" "$in"
        djpeg -outfile "$shm/$side.ppm" "$shm"/album/*.jpg
      done
      if cmp -s "$shm/before.ppm" "$shm/after.ppm"; then verdict=same; else verdict=DIFFERENT; fi
      echo "- $(basename "$in") $crop: $verdict" >> "$out/summary.md"
    done
  done
  echo >> "$out/summary.md"
fi

# Pixel work, beside memcpy.
if [ -x "$root/build/bench/bench/pipeline_bench" ]; then
  "$root/build/bench/bench/pipeline_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only \
    2>/dev/null | grep -E '_median' > "$out/pipeline_bench.txt"
  { echo "## Pixel work (Google Benchmark, medians of 5)"; echo '```'; cat "$out/pipeline_bench.txt"; echo '```'; } >> "$out/summary.md"
fi
cat "$out/summary.md"
