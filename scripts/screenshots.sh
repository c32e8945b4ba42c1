#!/usr/bin/env bash
# Pictures of every window kind in both themes and the three languages, as a user sees them on
# a desktop: a private X session (tests/harness/session.sh) with a picture on the root window
# and a compositor, so the transparent windows blend over it. Builds the test build first.
#   scripts/screenshots.sh OUT_DIR [options of scripts/screenshots.py]
# The scenes (which settings, which windows, which steps) are the table in scripts/screenshots.py.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 OUT_DIR [--scene NAME] [--theme dark|light] [--lang es|en|ja]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
out=$(mkdir -p "$1" && cd "$1" && pwd)
shift
build=${MIRVANE_BUILD_DIR:-$PWD/build/test}
# Configured as scripts/test.sh configures it (cmake/TestBuild.cmake), also when it exists: the
# scenes with remote documents need its plain-http addresses.
cmake -S . -B "$build" -G Ninja -C cmake/TestBuild.cmake >/dev/null
cmake --build "$build" -j "${MIRVANE_JOBS:-4}" >/dev/null
export MIRVANE_BUILD_DIR=$build

# Room for every window side by side around the centred dock.
export MIRVANE_SCREEN=${MIRVANE_SCREEN:-2560x1440x24}
exec tests/harness/session.sh bash -c '
  set -euo pipefail
  tmp=$(mktemp -d /tmp/mirvane-shots.XXXXXX)
  comp=""
  trap "[ -n \"\$comp\" ] && kill \$comp 2>/dev/null; rm -rf \$tmp" EXIT
  # A desktop picture with shapes and stripes, so that what the glass panels let through shows.
  read -r w h < <(xdpyinfo | awk "/dimensions:/ {split(\$2, d, \"x\"); print d[1], d[2]}")
  convert -size "${w}x${h}" -define gradient:angle=135 gradient:"#1b2a49-#c38d6b" \
    -fill "#ffffff22" -draw "circle $((w * 27 / 100)),$((h * 35 / 100)) $((w * 27 / 100)),$((h * 63 / 100))" \
    -fill "#00000033" -draw "circle $((w * 74 / 100)),$((h * 69 / 100)) $((w * 74 / 100)),$((h * 97 / 100))" \
    -fill "#ffd16655" -draw "rectangle 0,$((h * 82 / 100)) $w,$((h * 85 / 100))" \
    -fill "#4ecdc455" -draw "polygon $((w * 47 / 100)),0 $((w * 59 / 100)),0 $((w * 35 / 100)),$h $((w * 23 / 100)),$h" \
    "$tmp/desktop.png"
  # The compositor paints the root grey unless it holds a picture (_XROOTPMAP_ID).
  hsetroot -fill "$tmp/desktop.png" >/dev/null
  xcompmgr >/dev/null 2>&1 &
  comp=$!
  python3 scripts/screenshots.py "$@"
' screenshots "$out" "$@"
