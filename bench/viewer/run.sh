#!/usr/bin/env bash
# The help viewer on a large help file: the time from start to its first window, from
# there to its first search result, and the peak memory (GNU time's maximum resident
# set size), ROUNDS times (default 5) for each build.
#   bench/viewer/run.sh [TOPICS] [ROUNDS] [COMMIT]
# TOPICS (default 5000) topics are written by tests/viewer/make-topics-project.sh and
# compiled with chmcmd. The build of this tree is measured; with COMMIT, the same
# benchmark is built on that commit's tree too (in build-bench-before/, this folder
# copied into it) and measured first, for a before and after.
# Runs on the display in DISPLAY (xcb), or on a virtual one it starts.
set -euo pipefail
cd "$(dirname "$0")/../.."
topics=${1:-5000}
rounds=${2:-5}
commit=${3:-}

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")"
fi
export QT_QPA_PLATFORM=xcb

sh tests/viewer/make-topics-project.sh "$topics" "$work/project"
(cd "$work/project" && chmcmd --verbosity 0 topics.hhp >/dev/null)
echo "help file: $topics topics, $(stat -c %s "$work/project/Topics.chm") bytes"

builds=()
if [ -n "$commit" ]; then
  before=build-bench-before
  # The tree is taken out again only for another commit, so that its build is kept.
  if [ "$(cat "$before/commit" 2>/dev/null)" != "$(git rev-parse "$commit")" ]; then
    rm -rf "$before"
    mkdir -p "$before/src"
    git archive "$commit" | tar -x -C "$before/src"
    git rev-parse "$commit" >"$before/commit"
  fi
  mkdir -p "$before/src/bench/viewer"
  cp -p bench/viewer/* "$before/src/bench/viewer/"
  cmake -S "$before/src" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRELAYDESK_TESTS=OFF >/dev/null
  cmake --build "$before/build" --target viewer_bench
  builds+=("$before/build")
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target viewer_bench
builds+=(build)

for build in "${builds[@]}"; do
  echo "== $build"
  for _ in $(seq "$rounds"); do
    /usr/bin/time -v -o "$work/time" "$build/bench/viewer/viewer_bench" "$work/project/Topics.chm" tenth >"$work/out"
    printf '%s ms to the window, %s ms to the first result (%s found), %s KB peak\n' \
      "$(awk '/window_ms/ {print $2}' "$work/out")" "$(awk '/search_ms/ {print $2}' "$work/out")" \
      "$(awk '/results/ {print $2}' "$work/out")" "$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time")"
  done
done
