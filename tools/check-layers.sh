#!/usr/bin/env bash
# Includes point downwards only. Every project include names its layer ("platform/Image.h"), and a
# layer may include only the layers listed for it below. Exits 1 and lists each include that breaks
# the rule (or names no layer).
set -euo pipefail
cd "$(dirname "$0")/.."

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

bad=0
while IFS= read -r file; do
  dir=${file#src/}
  dir=${dir%/*}
  layer=$dir
  ok=$(allowed "$layer")
  while IFS=: read -r line inc; do
    target=${inc%/*}
    if [ "$target" = "$inc" ]; then
      # A bare name: fine only for a header that is not ours (a uic header, say).
      if [ -n "$(find src -name "$inc" -print -quit)" ]; then
        echo "$file:$line: include \"$inc\" without its layer"
        bad=1
      fi
      continue
    fi
    case " $ok " in *" $target "*) ;; *)
      echo "$file:$line: $layer may not include \"$inc\""
      bad=1 ;;
    esac
  done < <(grep -n -o -E '^\s*#\s*include\s+"[^"]+"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)"/\1:\2/')
done < <(git ls-files 'src/*.h' 'src/*.cpp'; git ls-files --others --exclude-standard 'src/*.h' 'src/*.cpp')
exit $bad
