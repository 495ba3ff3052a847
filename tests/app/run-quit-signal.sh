#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Plumeo developers
#
# The real plumeo binary quits on SIGTERM, SIGINT and SIGHUP as it does on Ctrl+Q: a picture in
# flight is finished and saved first, nothing temporary is left in the album, and the exit status is 0.
# The signal is sent as soon as the processing has begun (its first progress line). No X server:
# the offscreen platform is enough.
# Usage: run-quit-signal.sh PLUMEO PICTURE
set -euo pipefail
app=$1
picture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for signal in TERM INT HUP; do
  rm -rf "$work/album" "$work/home"
  mkdir -p "$work/home"
  # A log of its own for each run: the wait below must never read the log of the run before.
  log="$work/app-$signal.log"
  HOME="$work/home" QT_QPA_PLATFORM=offscreen "$app" --shoot "$picture" --album "$work/album" >"$log" 2>&1 &
  pid=$!
  fail() { echo "run-quit-signal: SIG$signal: $*" >&2; cat "$log" >&2; kill -9 "$pid" 2>/dev/null || true; exit 1; }
  # Waits for the processing to start: the controller logs each progress value it is handed.
  deadline=$((SECONDS + 60))
  until grep -q '] main 0\.1$' "$log" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "plumeo ended before it processed the picture"
    [ $SECONDS -lt $deadline ] || fail "no processing after 60 s"
    sleep 0.02
  done
  kill -s "$signal" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
  pictures=$(find "$work/album" -maxdepth 1 -name '*.jpg' | wc -l)
  [ "$pictures" -eq 1 ] || fail "$pictures pictures in the album, not 1"
  leftovers=$(find "$work/album" -maxdepth 1 -name '.plumeo-*' | wc -l)
  [ "$leftovers" -eq 0 ] || fail "$leftovers temporary files left in the album"
  echo "run-quit-signal: SIG$signal while processing: picture saved, nothing left over, exit 0"
done
