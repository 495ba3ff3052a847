#!/usr/bin/env bash
# Includes point downwards only. Every project include names its layer ("platform/Image.h" or
# <platform/Image.h>: both forms are read), and a layer may include only the layers listed for it
# below. An angle-bracket include counts as ours when its first path element is one of our layers
# (a folder of src/); any other (<QString>, <gtest/gtest.h>, <png.h>) is a system header and is not
# looked at. Exits 1 and lists each include that breaks the rule (or names no layer).
#
# The rules, by where the including file is:
#   src/LAYER/...     the layers listed for LAYER in allowed() below. Our own headers are always
#                     named with their layer, never by a bare or relative name.
#   tests/X/...       a test of layer X: what X may include (X itself among it), the test harness
#                     (tests/support, and platform with its widgets, which every test program links:
#                     see tests/CMakeLists.txt) and the peers listed in test_peers() below. Headers of
#                     the test folder itself go by their bare name; a helper of another test folder
#                     tests/Y (by bare name or "../Y/Name.h") only where a test of X may include Y.
#                     tests/platform tests the whole platform layer, widgets and multimedia included;
#                     tests/camera (the test camera) the multimedia layer.
#   tests/support/... platform and its widgets (the harness every test program links).
#   fuzz/...          the layers whose parsers of outside input it fuzzes (platform, imaging,
#                     devserver), platform's widgets for the smoke run's application object, and
#                     the test helpers of those layers (the PNG writer of tests/platform).
#
# Usage: tools/check-layers.sh               check this tree
#        tools/check-layers.sh --root DIR    check the tree at DIR (its git files and untracked ones)
#        tools/check-layers.sh --self-test   check that the rules catch what they should, on trees
#                                            made for the purpose in a temporary folder
set -euo pipefail

# layer: the layers it may include (itself included)
allowed() {
  case "$1" in
    platform) echo "platform" ;;
    platform/widgets) echo "platform platform/widgets" ;;
    platform/multimedia) echo "platform platform/widgets platform/multimedia" ;;
    imaging) echo "platform imaging" ;;
    photoshare) echo "platform imaging photoshare" ;;
    preferences) echo "platform platform/widgets preferences" ;;
    app) echo "platform platform/widgets platform/multimedia imaging photoshare preferences app" ;;
    cli) echo "platform imaging photoshare cli" ;;
    devserver) echo "devserver" ;;
    settings-preview) echo "platform platform/widgets preferences settings-preview" ;;
    *) echo "" ;;
  esac
}

# Test folder (under tests/): the layers besides its own that its tests may include, each with
# what that layer may include.
test_peers() {
  case "$1" in
    cli) echo "devserver" ;;          # the uploads go to a devserver in the test's own process
    devserver) echo "photoshare" ;;   # the client that drives the service under test
    preferences) echo "imaging" ;;    # the settings list is checked against the effect catalogue
    *) echo "" ;;
  esac
}

# The layers the test folder `dir` (under tests/) may include.
test_allowed() {
  local dir=$1 layers peer
  case "$dir" in
    support) echo "platform platform/widgets"; return ;;
    platform) layers="$(allowed platform/multimedia) $(allowed platform)" ;;
    camera) layers=$(allowed platform/multimedia) ;;  # the test camera, and the camera picker over it
    *) layers=$(allowed "$dir") ;;
  esac
  [ -n "$layers" ] || { echo ""; return; }
  for peer in $(test_peers "$dir"); do layers="$layers $(allowed "$peer")"; done
  echo "$layers platform platform/widgets"
}

# Whether the list of words $2 holds the word $1.
holds() {
  case " $2 " in *" $1 "*) return 0 ;; *) return 1 ;; esac
}

# check ROOT: prints every include under ROOT that breaks the rules; returns 1 if there is one.
check() {
  local root=$1 bad=0 file dir kind who ok line inc form name target resolved helper helper_dir
  local -A layer_dirs=()
  for dir in "$root"/src/*/; do
    dir=${dir%/}
    layer_dirs[${dir##*/}]=1
  done
  while IFS= read -r file; do
    dir=${file%/*}
    case "$file" in
      src/*) kind=src; who=${dir#src/}; ok=$(allowed "$who") ;;
      tests/*/*) kind=tests; dir=${dir#tests/}; dir=${dir%%/*}; who="tests/$dir"; ok=$(test_allowed "$dir") ;;
      fuzz/*) kind=fuzz; who=fuzz; ok="platform platform/widgets imaging devserver" ;;
      *) continue ;;
    esac
    if [ -z "$ok" ]; then
      echo "$file: in no layer (add its folder to tools/check-layers.sh)"
      bad=1
      continue
    fi
    while IFS=: read -r line form inc; do
      name=${inc##*/}
      # A quoted name that resolves next to the including file: a local header, a relative path.
      if [ "$form" = '"' ] && [ -f "$root/${file%/*}/$inc" ]; then
        resolved=$(realpath -m --relative-to="$root" "$root/${file%/*}/$inc")
        case "$kind:$resolved" in
          src:*)
            echo "$file:$line: include \"$inc\" without its layer"
            bad=1 ;;
          *:tests/support/*) [ "$kind" = tests ] || { echo "$file:$line: $who may not include \"$inc\""; bad=1; } ;;
          *:tests/*/*)
            helper_dir=${resolved#tests/}
            helper_dir=${helper_dir%%/*}
            if [ "$kind:$helper_dir" != "tests:$dir" ] && ! holds "$helper_dir" "$ok"; then
              echo "$file:$line: $who may not include \"$inc\" (a helper of tests/$helper_dir)"
              bad=1
            fi ;;
          *:src/*)
            echo "$file:$line: include \"$inc\" without its layer"
            bad=1 ;;
        esac
        continue
      fi
      if [ "$name" = "$inc" ]; then
        # A bare name found on an include path of the tests: tests/support, or a test folder.
        if [ "$form" = '"' ] && [ "$kind" != src ]; then
          if [ "$kind" = tests ] && [ -f "$root/tests/support/$inc" ]; then continue; fi
          helper=$(find "$root/tests" -mindepth 2 -maxdepth 2 -name "$inc" -print -quit 2>/dev/null || true)
          helper=${helper#"$root"/}
          if [ -n "$helper" ]; then
            helper_dir=${helper#tests/}
            helper_dir=${helper_dir%%/*}
            if ! holds "$helper_dir" "$ok"; then
              echo "$file:$line: $who may not include \"$inc\" (a helper of tests/$helper_dir)"
              bad=1
            fi
            continue
          fi
        fi
        # Otherwise fine only for a header that is not ours (a uic header, a system header).
        if [ "$form" = '"' ] && [ -n "$(find "$root/src" -name "$inc" -print -quit)" ]; then
          echo "$file:$line: include \"$inc\" without its layer"
          bad=1
        fi
        continue
      fi
      # A path: ours when its first element is a layer; an angle include of anything else is a
      # system header.
      if [ -z "${layer_dirs[${inc%%/*}]+set}" ]; then
        if [ "$form" = '"' ]; then
          echo "$file:$line: include \"$inc\" names no layer"
          bad=1
        fi
        continue
      fi
      target=${inc%/*}
      if ! holds "$target" "$ok"; then
        if [ "$form" = '"' ]; then
          echo "$file:$line: $who may not include \"$inc\""
        else
          echo "$file:$line: $who may not include <$inc>"
        fi
        bad=1
      fi
    done < <(grep -n -o -E '^\s*#\s*include\s*["<][^">]+[">]' "$root/$file" |
             sed -E 's/^([0-9]+):[^"<]*([<"])([^">]+)[">]$/\1:\2:\3/')
  done < <(cd "$root" && { git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp'
                          git ls-files --others --exclude-standard 'src/*.h' 'src/*.cpp' 'tests/*.h' \
                            'tests/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp'; } | sort -u)
  return $bad
}

# The self-test: small trees, each one with a single file that the rules must pass or refuse.
self_test() {
  local tmp failed=0 expect path text out status
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  # expect (pass|fail), file, its includes (one a line)
  local cases=(
    'fail|src/platform/Probe.cpp|#include <imaging/ColorMatrix.h>'
    'fail|src/platform/Probe.cpp|#include "imaging/ColorMatrix.h"'
    'fail|src/platform/Probe.cpp|#  include   <imaging/ColorMatrix.h>'
    'pass|src/platform/Probe.cpp|#include <QString>
#include <gtest/gtest.h>
#include <png.h>
#include "platform/Image.h"
#include <platform/Image.h>'
    'pass|src/imaging/Probe.cpp|#include <platform/Image.h>'
    'fail|src/platform/Probe.cpp|#include "Image.h"'
    'fail|src/platform/Probe.cpp|#include "../imaging/ColorMatrix.h"'
    'fail|src/platform/widgets/Probe.cpp|#include <platform/multimedia/Camera.h>'
    'fail|tests/platform/ProbeTest.cpp|#include <imaging/ColorMatrix.h>'
    'fail|tests/platform/ProbeTest.cpp|#include "imaging/ColorMatrix.h"'
    'pass|tests/platform/ProbeTest.cpp|#include "TestSupport.h"
#include "Helper.h"
#include "platform/widgets/AlertView.h"'
    'pass|tests/imaging/ProbeTest.cpp|#include "imaging/ColorMatrix.h"
#include "Helper.h"'
    'fail|tests/imaging/ProbeTest.cpp|#include "app/Main.h"'
    'fail|tests/photoshare/ProbeTest.cpp|#include "devserver/Server.h"'
    'pass|tests/cli/ProbeTest.cpp|#include "devserver/Server.h"'
    'pass|tests/app/ProbeTest.cpp|#include "../photoshare/Loopback.h"'
    'fail|tests/platform/ProbeTest.cpp|#include "../photoshare/Loopback.h"'
    'fail|tests/imaging/ProbeTest.cpp|#include "Loopback.h"'
    'fail|tests/support/Probe.h|#include "imaging/ColorMatrix.h"'
    'fail|fuzz/Probe.cpp|#include "app/Main.h"'
    'pass|fuzz/Probe.cpp|#include "devserver/Server.h"
#include "Helper.h"'
    'fail|fuzz/Probe.cpp|#include "TestSupport.h"'
  )
  for c in "${cases[@]}"; do
    expect=${c%%|*}
    path=${c#*|}
    text=${path#*|}
    path=${path%%|*}
    rm -rf "$tmp/tree"
    mkdir -p "$tmp/tree"/src/{platform/widgets,platform/multimedia,imaging,app,devserver} \
             "$tmp/tree"/tests/{support,platform,imaging,photoshare,cli,app} "$tmp/tree/fuzz"
    printf '#pragma once\n' | tee "$tmp/tree/src/platform/Image.h" "$tmp/tree/src/imaging/ColorMatrix.h" \
      "$tmp/tree/src/platform/widgets/AlertView.h" "$tmp/tree/src/platform/multimedia/Camera.h" \
      "$tmp/tree/src/app/Main.h" "$tmp/tree/src/devserver/Server.h" "$tmp/tree/tests/support/TestSupport.h" \
      "$tmp/tree/tests/platform/Helper.h" "$tmp/tree/tests/photoshare/Loopback.h" >/dev/null
    mkdir -p "$tmp/tree/${path%/*}"
    printf '%s\n' "$text" >"$tmp/tree/$path"
    git -C "$tmp/tree" init -q
    status=0
    out=$(check "$tmp/tree") || status=$?
    if { [ "$expect" = pass ] && [ $status -ne 0 ]; } || { [ "$expect" = fail ] && [ $status -eq 0 ]; }; then
      echo "check-layers self-test: expected $expect for $path with:"
      printf '    %s\n' "$text"
      [ -z "$out" ] || printf '  got:\n%s\n' "$out"
      failed=1
    fi
  done
  [ $failed -eq 0 ] && echo "check-layers self-test: ${#cases[@]} cases as expected"
  return $failed
}

case "${1:-}" in
  --self-test) self_test ;;
  --root) check "$2" ;;
  "") check "$(cd "$(dirname "$0")/.." && pwd)" ;;
  *) echo "usage: tools/check-layers.sh [--root DIR | --self-test]" >&2; exit 2 ;;
esac
