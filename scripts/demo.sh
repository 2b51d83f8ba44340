#!/usr/bin/env bash
# Runs a whole Quillmark upgrade through the wizard against the vendor demo server, in
# a sandbox: its own product folder, its own settings store, stand-in programs.
#   scripts/demo.sh [--out DIR] [--first] [--unsigned] [--flaky] [--windows]
#     --out DIR   where everything goes (default demo-out): DIR/product (the program's
#                 directory), DIR/registry (the settings store), DIR/screens/*.png,
#                 DIR/vendor (what the server offers), DIR/keys (the vendor's root key,
#                 the list server's reply key and its certificate), DIR/logs; made
#                 afresh each run
#     --first     a first installation instead of an upgrade
#     --unsigned  nothing is signed and RDCfg.qmk names no vendor key (by default
#                 the files are signed with the root key, the list replies with the
#                 reply key, and the wizard checks every download)
#     --flaky     the server breaks each file's first download off, so the wizard
#                 shows that it tries again and resumes
#     --windows   the wizard built for Windows (relaydesk.exe, build-windows/) runs
#                 under Wine, in its own Wine prefix DIR/wine whose registry is the
#                 settings store; the stand-in programs are Windows programs too. The
#                 server and the vendor's tools run natively.
# With a display the windows are yours to click through; without one the demo runs on
# a virtual display (Xvfb), presses the buttons itself (xdotool) and saves a picture of
# every window it passes. Exit status 0 only when the run reached its end: the
# completion window for an upgrade, the opened installer for a first installation.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=demo-out
first=0
signed=1
flaky=0
windows=0
while (($#)); do
  case "$1" in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --first) first=1; shift ;;
    --unsigned) signed=0; shift ;;
    --flaky) flaky=1; shift ;;
    --windows) windows=1; shift ;;
    -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
done

say() { printf '\n== %s\n' "$*"; }

say "setting up and building"
if ((windows)); then scripts/setup.sh --windows; else scripts/setup.sh; fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

out=$(realpath -m "$out")
rm -rf "$out"
mkdir -p "$out"/{product,registry,screens,vendor,keys,logs}
product=$out/product
vendor=$out/vendor
logs=$out/logs
pids=()
cleanup() {
  # Wine's programs end before the display they draw on.
  if ((windows)); then wineserver -k 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# Every program of the run, Wine's too, uses one display: Wine's first program starts
# its desktop on the display it finds then.
automatic=0
if [ -z "${DISPLAY:-}" ]; then
  automatic=1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$logs/display" 2>"$logs/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$logs/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$logs/display")
  echo "no display: running on the virtual display $DISPLAY"
fi

# The wizard and its help file go into the product folder.
if ((windows)); then
  scripts/demo-build.sh build
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRELAYDESK_BENCH=OFF >/dev/null
  scripts/demo-build.sh build-windows "$product"
  cmake --build build-windows --target relaydesk-demo-standin
  export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  say "a new Wine prefix $WINEPREFIX"
  wineboot -i >"$logs/wineboot.log" 2>&1 || { cat "$logs/wineboot.log"; exit 1; }
  wineserver -w
  # With no window manager on the display, Wine waits two seconds for one each time it
  # hides a window that a manager would look after; windows that Wine frames itself need
  # none, and they show the frame and caption that Windows draws.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  # The windows ask for Tahoma, which every Windows has; this Wine does not read its own
  # copy (fonts-wine) from its data folder, so it goes into the prefix's font folder.
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  # The stand-ins write their lines here; Wine hands the variable on to every program.
  RELAYDESK_DEMO_LOG=$(winepath -w "$logs/programs.log")
  export RELAYDESK_DEMO_LOG
else
  scripts/demo-build.sh build "$product"
fi
export RELAYDESK_REGISTRY=$out/registry

# A stand-in program: says what it does on its output and in logs/programs.log.
# $3, when given, pads it (after its last command) to that many bytes, so that its
# download takes a moment and can be watched.
stand_in() {
  local path=$1 what=$2 size=${3:-0}
  if ((windows)); then
    # The Windows stand-in reads what it does from the "#what" line at its end.
    cp build-windows/bin/relaydesk-demo-standin.exe "$path"
    ((size > 0)) && head -c "$size" /dev/zero | tr '\0' '#' | fold -w 79 >>"$path"
    printf '\n#what %s\n' "$what" >>"$path"
    return 0
  fi
  cat >"$path" <<SCRIPT
#!/bin/sh
echo "\$(date +%T) $(basename "$path") \$*: $what" | tee -a '$logs/programs.log'
sleep 1
exit 0
SCRIPT
  if ((size > 0)); then
    head -c "$size" /dev/zero | tr '\0' '#' | fold -w 79 >>"$path"
  fi
  chmod +x "$path"
}

say "sandbox product folder $product"
stand_in "$product/QMDB.exe" "database tool: applying the scripts listed in Upgrade.sql"
stand_in "$product/Main.exe" "Quillmark has started"

say "vendor folder $vendor"
if ((first)); then
  stand_in "$vendor/Setup.exe" "installer: installing Quillmark 4.3.0" 600000
  cat >"$vendor/catalogue.txt" <<'CAT'
server QMSQL01
database Quillmark
[install]
file Application 4 3 0 Setup.exe Quillmark 4.3 installation
file Database 4 3 0 Create430.sql Database tables
CAT
else
  stand_in "$vendor/UpgradeA.exe" "upgrade A: new program files" 600000
  stand_in "$vendor/UpgradeB.exe" "upgrade B: new help and samples" 400000
  cat >"$vendor/catalogue.txt" <<'CAT'
server QMSQL01
database Quillmark
[upgrade]
file Application 4 3 0 UpgradeA.exe Program files 4.3
file Database 4 3 1 Upgrade431.sql Database changes 4.3.1
file Application 4 3 0 UpgradeB.exe Help and samples 4.3
CAT
fi
publickey=
server_options=(--folder "$vendor" --port 0 --rate 400000)
((flaky)) && server_options+=(--drop-after 250000)
if ((signed)); then
  # A vendor keeps the root key offline and signs the files there; the list server
  # holds only the reply key and its certificate. The demo does both in one place.
  say "the vendor's keys in $out/keys (outside the served folder)"
  sign=build/tools/relaydesk-sign/relaydesk-sign
  keys=$out/keys
  "$sign" keygen "$keys/root.secret" "$keys/root.public" >/dev/null
  "$sign" keygen "$keys/reply.secret" "$keys/reply.public" >/dev/null
  expiry=$(date -u -d '+30 days' +%F)
  "$sign" certify "$keys/root.secret" "$keys/reply.public" "$expiry" >"$keys/reply.certificate"
  publickey=$(cat "$keys/root.public")
  echo "root public key $publickey"
  echo "reply key $(cat "$keys/reply.public"), certified until $expiry"
  echo "sign $keys/root.secret" >>"$vendor/catalogue.txt"
  server_options+=(--reply-key "$keys/reply.secret" --certificate "$keys/reply.certificate")
fi
cat "$vendor/catalogue.txt"

say "demo server"
build/tools/demoserver/relaydesk-demoserver "${server_options[@]}" >"$logs/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^listening on' "$logs/server.log" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$logs/server.log")
[ -n "$base" ] || { echo "demo: the demo server did not start"; cat "$logs/server.log"; exit 1; }
port=${base##*:}
echo "serving $vendor at $base"

if ((windows)); then say "settings store: the registry of $WINEPREFIX"; else say "sandbox settings store $RELAYDESK_REGISTRY"; fi
license=QM-7731-DEMO-204
key='HKCU\Software\Brightfold\Quillmark'
# The same command line for the sandbox store and for Wine's registry.
if ((windows)); then regtool=(wine reg); else regtool=(build/tools/relaydesk-reg/relaydesk-reg); fi
reg() { "${regtool[@]}" add "$@" /f >/dev/null; }
reg "$key" /v License /d "$license"
reg "$key" /v Version /d 4.2.7
reg "$key" /v StartUpApp /d 1
reg "$key\\WebInstall" /v RegistrationPage /d "$base/register"
reg "$key\\WebInstall" /v CompanyName /d "Acme & Sons"
reg "$key\\WebInstall" /v UserName /d "Jo Smith"
reg "$key\\WebInstall" /v ComponentsB /d 1
reg "$key\\WebInstall" /v ComponentsC /d 0
reg "$key\\WebInstall" /v ComponentsD /d 1
"${regtool[@]}" query "$key" /s

say "configuration file RDCfg.qmk, enciphered with the licence"
# PORT is a 16-bit setting that nothing uses; a port above 32767 is not written.
((port <= 32767)) || port=0
cat >"$logs/RDCfg.xml" <<XML
<?xml version="1.0"?>
<CONFIG>
  <REGISTRYPATH>Software\\Brightfold\\Quillmark</REGISTRYPATH>
  <SERVERURL>$base/files</SERVERURL>
  <PORT>$port</PORT>
  <REGISTRATIONPAGE>$base/register</REGISTRATIONPAGE>
  <UPGRADEPAGE>$base/upgrade</UPGRADEPAGE>${publickey:+
  <PUBLICKEY>$publickey</PUBLICKEY>}
</CONFIG>
XML
build/tools/razud/razud encrypt -k "$license" -i "$logs/RDCfg.xml" -o "$product/RDCfg.qmk"
cat "$product/RDCfg.qmk"

if ((first)); then arguments=(); else arguments=(/U); fi
say "running relaydesk ${arguments[*]:-} in $product"


if ((windows)); then
  wine "$product/relaydesk.exe" "${arguments[@]}" >"$logs/relaydesk.log" 2>&1 &
else
  "$product/relaydesk" "${arguments[@]}" >"$logs/relaydesk.log" 2>&1 &
fi
wizard=$!
pids+=($wizard)

shot=0
screenshot() {  # window id, name
  shot=$((shot + 1))
  local file
  file=$(printf '%s/screens/%02d-%s.png' "$out" "$shot" "$2")
  import -window "$1" "$file"
  echo "   picture: $file"
}

# Waits for a visible window whose name matches and that is not one of the ids given;
# prints its id. Fails after 30 seconds, with a picture of the whole screen.
wait_window() {
  local pattern=$1; shift
  local id
  for _ in $(seq 300); do
    for id in $(xdotool search --onlyvisible --name "$pattern" 2>/dev/null); do
      if [[ " $* " != *" $id "* ]]; then echo "$id"; return 0; fi
    done
    if ! kill -0 "$wizard" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

fail() {
  echo "demo: $*"
  import -window root "$out/screens/failure.png" 2>/dev/null || true
  for box in $(xdotool search --onlyvisible --name '^(Cannot Connect|Error|Relaydesk|Download .*Finish.*)$' 2>/dev/null); do
    echo "   a message box is open: $(xdotool getwindowname "$box")"
  done
  exit 1
}

# Where a window's client area starts in its X window: at once on Linux; under Wine
# after the frame and caption that Wine draws, measured on the first window, whose
# client size is known (FRAME_WIDTH, FRAME_HEIGHT: its design size in twips).
frame_left=0
frame_top=0
measure_frame() {  # window id, client width, client height (twips)
  ((windows)) || return 0
  local WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"
  frame_left=$(((WIDTH - $2 / 15) / 2))
  frame_top=$((HEIGHT - $3 / 15 - frame_left))
}

# Presses the button whose design place is LEFT TOP WIDTH HEIGHT (twips) in a window.
press() {
  local id=$1 left=$2 top=$3 width=$4 height=$5 what=$6
  echo " - pressing $what"
  xdotool mousemove --window "$id" $((frame_left + (left + width / 2) / 15)) \
    $((frame_top + (top + height / 2) / 15)) click 1
}

# Presses Help on a wizard window, takes a picture of the help viewer it opens and
# closes the viewer again through its system menu (Alt+Space, Close).
show_help() {  # window id
  local viewer
  press "$1" 360 4560 975 375 "Help"
  viewer=$(wait_window '^Quillmark Web Installation Help$') || fail "Help did not open the help file"
  sleep 0.5
  screenshot "$viewer" "help"
  xdotool windowfocus --sync "$viewer" key alt+space sleep 0.3 key c
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Quillmark Web Installation Help$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "the help viewer did not close"
}

# The line of a download window (lblApp, in pixels) as a picture of its own.
download_line() {  # window id, file
  import -window "$1" -crop 313x25+$((8 + frame_left))+$((56 + frame_top)) +repage "$2" 2>/dev/null
}

# Waits (up to 10 seconds) until a download window's line differs from the one it
# showed first: with --flaky that is when the connection broke off and the window says
# that it tries again. The window stays on that line for the half second before the
# next try, time enough for the picture.
wait_for_retry_line() {  # window id
  local first=$logs/line-first.png now=$logs/line-now.png differing
  download_line "$1" "$first" || return 1
  for _ in $(seq 100); do
    sleep 0.1
    download_line "$1" "$now" || return 1
    differing=$(compare -metric AE -fuzz 25% "$first" "$now" null: 2>&1 || true)
    if awk -v count="${differing%% *}" 'BEGIN { exit !(count + 0 > 40) }'; then return 0; fi
  done
  return 1
}

# Pictures each download window once it shows progress, until none is left and the
# next wizard window is up; prints that window's id.
follow_downloads() {
  local previous=$1 seen=" " id name next
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --name '^Download ' 2>/dev/null); do
      if [[ "$seen" != *" $id "* ]]; then
        seen+="$id "
        name=$(xdotool getwindowname "$id")
        echo " - $name"
        if ((flaky)); then
          wait_for_retry_line "$id" || echo "   (the retry line was not seen)"
        else
          sleep 0.4
        fi
        screenshot "$id" "download-${name#Download }"
      fi
    done
    next=$(xdotool search --onlyvisible --name '^Quillmark Web Installation$' 2>/dev/null | grep -vx "$previous" | head -1 || true)
    if [ -n "$next" ]; then echo "$next" >"$logs/next-window"; return 0; fi
    if xdotool search --onlyvisible --name '^Download (Did )?Not Finish' >/dev/null 2>&1; then return 1; fi
    kill -0 "$wizard" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

reached_end=0
if ((automatic)); then
  title='^Quillmark Web Installation$'
  list=$(wait_window "$title") || fail "the first window did not open"
  if ((first)); then measure_frame "$list" 6975 5115; else measure_frame "$list" 7095 5115; fi
  sleep 1
  if xdotool search --onlyvisible --name '^(Cannot Connect|Error|Relaydesk)$' >/dev/null 2>&1; then
    fail "the file list could not be fetched"
  fi
  if ((first)); then
    echo " - the registration window lists the files"
    screenshot "$list" "register"
    press "$list" 4920 4560 1935 375 "Download"
    follow_downloads "$list" || fail "the downloads did not finish"
    install=$(cat "$logs/next-window")
    sleep 0.5
    echo " - the installation window"
    screenshot "$install" "install"
    press "$install" 4920 4560 1935 375 "Install"
  else
    echo " - the upgrade window lists the files"
    screenshot "$list" "upgrade"
    show_help "$list"
    press "$list" 4800 4560 1935 375 "Download"
    follow_downloads "$list" || fail "the downloads did not finish"
    install=$(cat "$logs/next-window")
    sleep 0.5
    echo " - the install window"
    screenshot "$install" "install-upgrades"
    press "$install" 4920 4560 1935 375 "Install"
    sleep 0.5  # each stand-in installer takes a second; the window says which one runs
    screenshot "$install" "installing"
    complete=$(wait_window "$title" "$list" "$install") || fail "the completion window did not open"
    sleep 0.5
    echo " - the completion window"
    screenshot "$complete" "complete"
    press "$complete" 4920 4560 1935 375 "Finish"
  fi
  for _ in $(seq 100); do kill -0 "$wizard" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$wizard" 2>/dev/null && fail "the wizard did not end"
else
  echo "click through the windows; the demo goes on when the wizard has ended"
fi
wait "$wizard" || true
sleep 1.5  # the product and the installer start detached; let them say what they do

say "what happened"
echo "requests the server answered:"
sed 's/^/   /' "$logs/server.log"
echo "programs that ran:"
if [ -s "$logs/programs.log" ]; then sed 's/^/   /' "$logs/programs.log"; else echo "   none"; fi
echo "files left in the product folder:"
ls -1 "$product" | sed 's/^/   /'
if ((first)); then
  echo "Create.sql:"
  [ -f "$product/Create.sql" ] && od -c "$product/Create.sql" | sed 's/^/   /'
  grep -q "Setup.exe" "$logs/programs.log" 2>/dev/null && reached_end=1
else
  echo "DBVersion in the settings store:"
  "${regtool[@]}" query "$key\\Config" /v DBVersion 2>&1 | sed 's/^/   /' || true
  # The completion window opens right after the database tool has run.
  grep -q "QMDB.exe" "$logs/programs.log" 2>/dev/null && reached_end=1
fi
if ((automatic)); then echo "pictures in $out/screens:"; ls -1 "$out/screens" | sed 's/^/   /'; fi

if ((reached_end)); then
  say "the run reached its end"
  exit 0
fi
say "the run did not reach its end"
exit 1
