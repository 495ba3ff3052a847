#!/usr/bin/env bash
# Installs, with apt-get, whichever Debian 12 packages Plumeo needs that are missing.
# Usage: tools/install-deps.sh [build] [demo] [bench] [package] [shots]   (default: build)
#   build  compilers, Qt 6 (with Qt SVG for the artwork tool, Qt SQL's SQLite driver for the devserver),
#          libjpeg-turbo, libpng, libexif, libplist, libcurl, GoogleTest, fonts, help2man (the manual
#          pages), an X server with a window manager for the test of the real app, and GStreamer (Qt
#          Multimedia's back-end: -base, -good for its JPEG coder, -bad for its JPEG muxer, without which
#          only a session's first still arrives) with its headers for the test camera plugin
#   demo   a sample photograph (Debian's plasma-workspace-wallpapers)
#   bench  the peer commands and tools the side-by-side benchmarks run
#   package  what tools/check-install.sh validates and packs with: desktop-file-validate, appstreamcli,
#          dpkg-shlibdeps and file (cpack), man, bash-completion
#   shots  what tools/screenshots.sh takes and crops the pictures with: xwd and ImageMagick
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)

build=(g++ cmake ninja-build pkg-config git
       qt6-base-dev libqt6sql6-sqlite qt6-multimedia-dev qt6-svg-dev
       libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libexif-dev libplist-dev libcurl4-openssl-dev
       libgtest-dev libgmock-dev fonts-dejavu-core libgl-dev clang-format help2man
       xvfb xdotool openbox x11-utils
       gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad libgstreamer1.0-dev)
demo=(plasma-workspace-wallpapers)
bench=(libbenchmark-dev libjpeg-turbo-progs hyperfine imagemagick libvips-tools libvips-dev python3-pil python3-numpy
       libimage-exiftool-perl time)
package=(desktop-file-utils appstream dpkg-dev file man-db bash-completion)
shots=(x11-apps imagemagick)

wanted=()
for g in "${groups[@]}"; do
  case "$g" in
    build) wanted+=("${build[@]}") ;;
    demo) wanted+=("${demo[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    shots) wanted+=("${shots[@]}") ;;
    *) echo "install-deps: unknown group '$g' (build, demo, bench, package, shots)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
