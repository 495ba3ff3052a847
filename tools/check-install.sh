#!/usr/bin/env bash
# Plumeo as it is shipped: builds the four programs in the release preset (no sanitizer), installs
# them into a scratch DESTDIR and validates the desktop entry, the AppStream data and the manual pages,
# then packs the .deb and checks it: its fields and library dependencies, the same files as the
# install, and the unpacked programs at work on the system's libraries (a picture processed and
# uploaded to the unpacked photoshare-devserver, the bash completion answering).
# Leaves the package in build/release/. Usage: tools/check-install.sh
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build package

programs=(plumeo plumeo-cli photoshare-devserver plumeo-settings-preview)
cmake --preset release >/dev/null
cmake --build --preset release --target "${programs[@]}" man-pages

work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

# 1. cmake --install into a DESTDIR: every file in place, every file valid.
DESTDIR="$work/destdir" cmake --install build/release --prefix /usr >/dev/null
root="$work/destdir/usr"
expected=(share/applications/plumeo.desktop share/metainfo/io.github.plumeo.Plumeo.metainfo.xml
          share/icons/hicolor/scalable/apps/plumeo.svg share/bash-completion/completions/plumeo-cli)
for p in "${programs[@]}"; do expected+=("bin/$p" "share/man/man1/$p.1.gz"); done
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/plumeo.png"); done
for f in "${expected[@]}"; do [ -f "$root/$f" ] || fail "cmake --install did not install $f"; done
# The programs alone: no library of ours beside them (no painter module), and no path of this build
# folder compiled into them.
stray=$(find "$work/destdir" -name 'libplumeo-qtpaint.so*')
[ -z "$stray" ] || fail "cmake --install installed $stray"
no_build_path() {
  if strings -a "$1" | grep -qF "$PWD/build"; then
    fail "$1 holds a path of the build folder: $(strings -a "$1" | grep -F "$PWD/build" | head -3)"
  fi
}
for p in "${programs[@]}"; do no_build_path "$root/bin/$p"; done

desktop-file-validate "$root/share/applications/plumeo.desktop" || fail "plumeo.desktop is not valid"
appstreamcli validate --no-net "$root/share/metainfo/io.github.plumeo.Plumeo.metainfo.xml" >/dev/null ||
  fail "the AppStream data is not valid (appstreamcli validate --no-net)"
# The tree as a whole: the metainfo's launchable names the installed desktop entry, its icon exists.
appstreamcli validate-tree --no-net "$work/destdir/usr" >/dev/null ||
  fail "the installed tree does not validate (appstreamcli validate-tree --no-net)"
for p in "${programs[@]}"; do
  page="$root/share/man/man1/$p.1.gz"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot show $page"
  [ -z "$warnings" ] || fail "$p.1 has roff warnings: $warnings"
  zgrep -q -- '^\.SH OPTIONS\|^\.SH COMMANDS' "$page" || fail "$p.1 lists no options (empty --help?)"
done

# 2. The package.
rm -f build/release/plumeo_*.deb
(cd build/release && cpack -G DEB >/dev/null)
debs=(build/release/plumeo_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single plumeo_*.deb"; fi
deb=${debs[0]}
for field in Package Version Architecture Maintainer Description Section Homepage Depends; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has no $field field"
done
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "$deb is not in section graphics"
depends=" $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6multimedia6 \
           libturbojpeg0 libjpeg62-turbo libexif12 libplist3 libcurl4; do
  [[ $depends == *" $lib "* ]] || fail "$deb does not depend on $lib (Depends:$depends)"
done

# The package holds exactly what cmake --install installs (cpack strips the programs; same names).
(cd "$work/destdir" && find . ! -type d | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >"$work/packed"
diff -u "$work/installed" "$work/packed" >&2 || fail "$deb and cmake --install hold different files"
if grep -q 'libplumeo-qtpaint' "$work/packed"; then fail "$deb holds libplumeo-qtpaint.so"; fi

# 3. The unpacked programs run on the system's libraries alone.
dpkg-deb -x "$deb" "$work/unpacked"
bin="$work/unpacked/usr/bin"
for p in "${programs[@]}"; do
  no_build_path "$bin/$p"
  if readelf -d "$bin/$p" | grep -q 'R.*PATH'; then fail "$p carries an RPATH"; fi
  if ldd "$bin/$p" | grep -q 'not found'; then fail "$p misses a library: $(ldd "$bin/$p" | grep 'not found')"; fi
  QT_QPA_PLATFORM=offscreen "$bin/$p" --help >/dev/null 2>&1 || fail "$p --help failed"
done

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A picture to work on, drawn by the unpacked settings preview.
"$bin/plumeo-settings-preview" --screenshot "$work/picture.png" 2>/dev/null
"$bin/plumeo-cli" process --quiet --album "$work/album" --seed 7 --effect vsepia "$work/picture.png" ||
  fail "the unpacked plumeo-cli could not process a picture"
ls "$work/album"/*.jpg >/dev/null 2>&1 || fail "the unpacked plumeo-cli saved no JPEG"
# A square crop half a pixel off centre (333 x 222: 111 px to spare) is interpolated by our own code:
# plumeo-cli loads nothing for it, Qt's GUI libraries least of all.
LD_DEBUG=files "$bin/plumeo-cli" process --quiet --album "$work/album2" --square --max-size 333 --seed 7 \
  "$work/picture.png" 2>"$work/crop.log" || fail "the unpacked plumeo-cli could not crop: $(tail -1 "$work/crop.log")"
ls "$work/album2"/*.jpg >/dev/null 2>&1 || fail "the unpacked plumeo-cli saved no square crop"
if grep -q 'file=.*libQt6Gui' "$work/crop.log"; then fail "the unpacked plumeo-cli loaded Qt GUI to crop"; fi

# An upload to the unpacked devserver: libcurl is opened at run time, so this is where a missing
# libcurl would show. The server names the address it listens on (port 0: any free one).
mkfifo "$work/server.out"
"$bin/photoshare-devserver" --listen 127.0.0.1:0 --store "$work/store" >"$work/server.out" \
  2>"$work/server.err" &
server=$!
exec 3<"$work/server.out"
# It says what it found in its store, then where it listens.
line=
while read -r -t 30 line <&3; do
  [[ $line == *"listening on "* ]] && break
done
url=${line##*listening on }
[[ $url == http://127.0.0.1:* ]] ||
  fail "the unpacked photoshare-devserver did not start: $line $(cat "$work/server.err")"
"$bin/plumeo-cli" upload --url "$url" --report "$work/upload.json" "$work/picture.png" >/dev/null 2>&1 ||
  fail "the unpacked plumeo-cli could not upload to the unpacked devserver: $(cat "$work/upload.json" 2>&1)"

# The bash completion, with the unpacked programs first on PATH (it asks plumeo-settings-preview for
# the settings keys).
complete_line() {
  PATH="$bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _plumeo_cli plumeo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$work/unpacked/usr/share/bash-completion/completions/plumeo-cli" "$@"
}
expect_completion() {
  local want=$1
  shift
  complete_line "$@" | grep -qx -- "$want" || fail "completing '$*' does not offer $want: $(complete_line "$@")"
}
expect_completion process plumeo-cli pro
expect_completion --no-vignette plumeo-cli process --no-v
expect_completion vsepia plumeo-cli process --effect vs
expect_completion --timeout plumeo-cli upload --ti
expect_completion write plumeo-cli defaults w
expect_completion vignetting_preference plumeo-cli defaults write vig
expect_completion -bool plumeo-cli defaults write vignetting_preference -b

echo "check-install: $deb ($(du -h "$deb" | cut -f1)) installs, validates and runs"
