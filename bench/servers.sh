# Sourced by the benchmarks: a scratch folder ($work, removed at the end) and the
# loopback servers they start, ended at the end.
#   start NAME COMMAND...   starts a server that prints "listening on URL"; sets $base
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start() {
  local name=$1; shift
  "$@" > "$work/$name.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "listening on" "$work/$name.out" 2>/dev/null && break; sleep 0.1; done
  base=$(sed -n 's/^listening on //p' "$work/$name.out")
  [ -n "$base" ] || { echo "$name did not start" >&2; exit 1; }
}
