# Sourced by the benchmarks: a scratch folder ($work, removed at the end) and the
# loopback servers they start, ended at the end.
#   start NAME COMMAND...    starts a server that prints "listening on URL"; sets $base
#   start_display            a virtual display of its own (Xvfb); sets DISPLAY
#   start_wine [framed]      a Wine prefix of its own ($work/wine) with its server kept
#                            running; "framed": Wine frames the windows itself
#   write_config LICENSE [PUBLICKEY]
#                            $work/product/RDCfg.qmk for the demo server at $base
work=$(mktemp -d)
pids=()
wine_started=0
cleanup() {
  # Wine's programs end before the display they draw on.
  if ((wine_started)); then wineserver -k 2>/dev/null || true; fi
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

start_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(cat "$work/display")
}

# Needs the display first: Wine's first program starts its desktop on the display it
# finds then.
start_wine() {
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wine_started=1
  wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; exit 1; }
  wineserver -w
  wineserver -p
  if [ "${1:-}" = framed ]; then
    # With no window manager on the display, Wine would wait two seconds for one at every
    # window it hides.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  fi
}

write_config() {
  local license=$1 publickey=${2:-}
  cat >"$work/RDCfg.xml" <<XML
<?xml version="1.0"?>
<CONFIG>
  <REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH>
  <SERVERURL>$base/files</SERVERURL>
  <PORT>0</PORT>
  <REGISTRATIONPAGE>$base/register</REGISTRATIONPAGE>
  <UPGRADEPAGE>$base/upgrade</UPGRADEPAGE>${publickey:+
  <PUBLICKEY>$publickey</PUBLICKEY>}
</CONFIG>
XML
  build/tools/razud/razud encrypt -k "$license" -i "$work/RDCfg.xml" -o "$work/product/RDCfg.qmk"
}
