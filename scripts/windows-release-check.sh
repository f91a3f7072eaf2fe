#!/usr/bin/env bash
# Checks the Windows release of build/windows-cross (after `cpack`) under Wine, in a fresh prefix
# inside the build folder, on an Xvfb display of its own:
#   - the zip: exactly the DLLs that its executables and plugins import (read from the files),
#     Qt's Portuguese texts, and the licence texts with where Qt's source is to be had;
#   - the zip, unpacked into a folder on C: whose name has spaces and accents: both executables
#     open their windows with the edition's title and the pine icon on the Windows platform
#     plugin, with nothing but what the zip holds (no DLL search path is added); the local
#     service gets the GET with the launcher's User-Agent through the CA the build names by a
#     Windows path; a screenshot is kept, and the cards must have reached the screen;
#   - the installer: a silent install (/S) puts both executables, the Qt files, the licences and
#     the Start-menu entries in place, the installed program fetches and shows the list from its
#     folder on C:, an install over running launchers of both editions closes them first, and so
#     does the silent uninstall, which removes what the installer put there and leaves the
#     settings file alone;
#   - and prints the start-up benchmark's figures under Wine.
# The launcher's address is a constant of the build (the windows-cross preset's port on
# 127.0.0.1), so the check runs in a network of its own with nothing but loopback: the port
# is this check's alone, whatever else runs on the machine, and nothing leaves it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DUSKPINE_RELEASE_CHECK_NETWORK:-}" ]]; then
  # As root a plain network namespace; otherwise one inside a user namespace of its own.
  own_network=(--net)
  [[ $(id -u) -ne 0 ]] && own_network=(--map-root-user --net)
  DUSKPINE_RELEASE_CHECK_NETWORK=1 exec unshare "${own_network[@]}" -- bash "$0" "$@"
fi
ip link set lo up

root=$PWD
build=$root/build/windows-cross
state=$build/release-check
certs=$build/smoke-certs
url=$(sed -n 's/^DUSKPINE_API_URL:STRING=//p' "$build/CMakeCache.txt")
port=$(sed -n 's|^https://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' <<<"$url")
[[ -n "$port" ]] || { echo "release check: the build's address is not on 127.0.0.1: $url" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/DuskPineLauncher-$version-windows-x64.zip
setup=$build/DuskPineLauncher-$version-setup.exe
wine_run=("$root/scripts/wine-run.sh" "$state")
# Wine's errors (not its fixmes) for the logs of the programs, probes and queries started here.
wine_debug=${WINE_RUN_DEBUG:-err+all,fixme-all}
failures=0

check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "release check: ok: $what"
  else
    echo "release check: FAILED: $what"
    failures=$((failures + 1))
  fi
}

for file in "$zip" "$setup"; do
  [[ -f "$file" ]] || { echo "release check: $file is missing (run cpack in $build)" >&2; exit 1; }
done

rm -rf "$state"
mkdir -p "$state"
pids=()
cleanup() {
  WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  exec 7>&- 2>/dev/null || true
}
trap cleanup EXIT

# The display, on a free number; nothing reaches it from outside this machine. It never resets:
# a server that resets when its last client leaves (between programs, after each look at the
# windows) turns away a connection that comes meanwhile.
exec 6< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -noreset -nolisten tcp 2>"$state/xvfb.log")
pids+=($!)
# A bound for a server that is stuck or gone, not a speed: under load it starts in seconds.
if ! read -r -t 60 display_number <&6; then
  echo "release check: Xvfb did not start; it said:" >&2
  tail -n 10 "$state/xvfb.log" | sed 's/^/release check:   Xvfb: /' >&2
  exit 1
fi
display=:$display_number
export WINE_RUN_DISPLAY=$display
# The check waits for Wine's server to end after the installer and the uninstaller: Wine's
# own 3 s after the last program, not the test runs' 30 s.
export WINE_RUN_PERSIST=3
unset QT_QPA_PLATFORM

# The local service, controlled through a pipe; it sends its whole chain (see serve.py).
mkfifo "$state/service-in" "$state/service-out"
python3 tools/local_service/serve.py --port "$port" --cert-dir "$certs" --demo --send-chain \
  <"$state/service-in" >"$state/service-out" &
pids+=($!)
exec 7>"$state/service-in" 8<"$state/service-out"
read -r -t 30 ready <&8 || { echo "release check: the local service did not start" >&2; exit 1; }
echo "release check: local service: $ready"
service() { echo "$1" >&7; local answer; read -r -t 10 answer <&8; echo "${answer#ok }"; }

# The exact titles (UTF-8) of the windows with this text in their names on the display, a line
# each.
window_titles() {
  local id
  for id in $(timeout 15 xwininfo -display "$display" -root -tree 2>/dev/null \
              | grep -F "DuskPine Launcher" | awk '{print $1}'); do
    xprop -display "$display" -id "$id" _NET_WM_NAME 2>/dev/null \
      | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
  done
}
last_log="" # the log of the last program started (launch, below)
wait_for_title() { # wait_for_title EXPECTED: until a window has that title (either edition's may be up)
  local titles=""
  for _ in $(seq 1 120); do
    titles=$(window_titles || true)
    grep -qxF -- "$1" <<<"$titles" && return 0
    sleep 0.5
  done
  echo "release check: window titles seen: '${titles//$'\n'/"', '"}'" >&2
  # What Wine and the program said, for the last program started.
  if [[ -n "$last_log" ]]; then
    grep -v "GnuTLS error" "$last_log" 2>/dev/null | tail -n 20 | sed 's/^/release check:   wine: /' >&2
  fi
  find "$state/prefix/drive_c/users" -path "*/DuskPine Launcher/launcher.log" -exec tail -n 8 {} + \
    2>/dev/null | sed 's/^/release check:   launcher.log: /' >&2
  return 1
}
# Whether the window with this exact title shows the pine icon: _NET_WM_ICON, which Wine fills
# from the window's icon, holds the pine's green and the moon's purple (Wine's own default
# icon has neither).
has_pine_icon() { # has_pine_icon TITLE
  local id
  id=$(timeout 15 xwininfo -display "$display" -root -tree 2>/dev/null | grep -F "\"$1\"" \
       | awk '{print $1}' | head -n 1)
  [[ -n "$id" ]] || return 1
  xprop -display "$display" -id "$id" -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON 2>/dev/null \
    | python3 -c '
import sys
values = [int(v) for v in sys.stdin.read().split("=", 1)[-1].replace(",", " ").split()]
def near(pixel, rgb):
    return pixel >> 24 > 200 and all(abs((pixel >> s & 255) - c) < 40 for s, c in zip((16, 8, 0), rgb))
green = purple = 0
at = 0
while at + 2 <= len(values):
    width, height = values[at], values[at + 1]
    pixels = values[at + 2:at + 2 + width * height]
    green += sum(near(p, (0x35, 0xC9, 0x8A)) for p in pixels)
    purple += sum(near(p, (0x75, 0x1E, 0xE8)) for p in pixels)
    at += 2 + width * height
print("release check: icon data: %d values, %d green and %d purple pixels" % (len(values), green, purple))
sys.exit(0 if green > 20 and purple > 20 else 1)
'
}
# How many launcher windows of either edition are on the display, or "unknown" when the display
# couldn't be read (a listing has been seen to hang while windows were going away).
launcher_windows() {
  local tree
  for _ in 1 2 3; do
    if tree=$(timeout 15 xwininfo -display "$display" -root -tree 2>/dev/null); then
      grep -c -E '"DuskPine Launcher — (Steam|No-Steam)"' <<<"$tree" || true
      return
    fi
  done
  echo unknown
}
# The service's request count once it is above BEFORE (up to 30 s), or BEFORE.
wait_for_request() { # wait_for_request BEFORE
  local count=$1
  for _ in $(seq 1 60); do
    count=$(service requests)
    [[ $count -gt $1 ]] && break
    sleep 0.5
  done
  echo "$count"
}
# Pixels of the cards' colour in a screenshot of the display, kept as FILE.
card_pixels() { # card_pixels FILE
  import -display "$display" -window root "$1"
  convert "$1" -fill black +opaque "#18273a" -fill white -opaque "#18273a" \
    -format "%[fx:int(mean*w*h)]" info:
}
# The cards' colour on screen, once it covers more than MIN pixels or after 30 s: the cards come
# a moment after the fetch, later on a busy machine.
cards_on_screen() { # cards_on_screen FILE MIN
  local pixels=0 deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    pixels=$(card_pixels "$1" 2>/dev/null || echo 0)
    ((pixels > $2)) && break
    sleep 0.5
  done
  echo "$pixels"
}
# PE files' imported DLL names, lower case, one a line.
imports_of() {
  x86_64-w64-mingw32-objdump -p "$@" 2>/dev/null | sed -n 's/^\s*DLL Name: //p' \
    | tr 'A-Z' 'a-z' | sort -u
}
# Every DLL in the folder's top level is imported by a file shipped with it, and every DLL that
# a shipped file imports and the system doesn't provide is there.
exactly_the_imported_dlls() { # exactly_the_imported_dlls FOLDER
  local folder=$1 shipped imported extra missing
  shipped=$(find "$folder" -maxdepth 1 -iname '*.dll' -printf '%f\n' | tr 'A-Z' 'a-z' | sort -u)
  mapfile -t pe_files < <(find "$folder" -iname '*.exe' -o -iname '*.dll')
  imported=$(imports_of "${pe_files[@]}")
  # The system's own DLLs: what Wine's system folder has (the API sets are the system's too).
  local system32="$state/prefix/drive_c/windows/system32"
  extra=$(comm -23 <(echo "$shipped") <(echo "$imported"))
  missing=$(comm -13 <(echo "$shipped") <(echo "$imported") | while read -r dll; do
    [[ -e "$system32/$dll" || "$dll" == api-ms-win-* ]] || echo "$dll"
  done)
  echo "release check: shipped DLLs: $(echo $shipped)"
  [[ -z "$extra" ]] || echo "release check: shipped but imported by nothing: $(echo $extra)"
  [[ -z "$missing" ]] || echo "release check: imported but not shipped: $(echo $missing)"
  [[ -z "$extra" && -z "$missing" ]]
}
# The licence texts, and the line that says where Qt's source is.
has_licences() { # has_licences FOLDER
  local l=$1/licenses
  test -f "$l/README.txt" -a -f "$l/Qt/LGPL-3.0.txt" -a -f "$l/Qt/GPL-3.0.txt" \
    -a -f "$l/Qt/copyright.txt" -a -f "$l/MinGW-runtime/gcc-copyright.txt" \
    -a -f "$l/MinGW-runtime/mingw-w64-copyright.txt" &&
    grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$l/Qt/LGPL-3.0.txt" &&
    grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$l/MinGW-runtime/gcc-copyright.txt" &&
    grep -q "Qt's source:" "$l/README.txt" && grep -q "apt-get source qt6-base" "$l/README.txt"
}
launched=()
# A fresh Wine session starts its desktop process with its first window; when that process is
# slow to come up, the session is left with a desktop that never makes windows, and the program
# keeps Wine's null driver. So before a program starts, a probe checks that the desktop makes
# windows (a fresh session when it doesn't and nothing of ours runs) and holds it until a
# launcher's window is up (scripts/wine-desktop-probe.c); it ends by itself, so Wine's server can.
probe=$state/wine-desktop-probe.exe
x86_64-w64-mingw32-gcc-posix -O2 -municode -o "$probe" scripts/wine-desktop-probe.c
: >"$state/desktop-probe.log"
: >"$state/reg.log"
running_programs() { # whether a program started by launch (or its probe) still runs
  local pid
  for pid in "${launched[@]}"; do kill -0 "$pid" 2>/dev/null && return 0; done
  return 1
}
desktop_ready() { # desktop_ready [TITLE SECONDS]: held until a window's title has TITLE
  local attempt line pid status probe_out said
  for attempt in $(seq 1 10); do
    said=$(wc -l <"$state/desktop-probe.log")
    exec {probe_out}< <(cd "$state" && WINE_RUN_DEBUG=$wine_debug exec timeout $((${2:-90} + 60)) \
      "${wine_run[@]}" "$probe" "${1:-DuskPine Launcher}" "${2:-90}" 2>>"$state/desktop-probe.log")
    pid=$!
    line=""
    read -r -t 100 line <&"$probe_out" || true
    exec {probe_out}<&-
    if [[ "$line" == ready* ]]; then
      ((attempt == 1)) || echo "release check: the desktop made windows at the probe's attempt $attempt"
      launched+=("$pid")
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "release check: desktop probe $attempt: no window (exit status $status)"
    # Such a session stays so: when no program of ours runs in it, a fresh one is tried.
    if ! running_programs; then
      tail -n "+$((said + 1))" "$state/desktop-probe.log" 2>/dev/null \
        | grep -v -e nodrv_CreateWindow -e "GnuTLS error" | tail -n 5 | sed 's/^/release check:   wine: /'
      WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
      WINEPREFIX="$state/prefix" timeout 60 wineserver -w 2>/dev/null || true
    fi
  done
  echo "release check: the desktop never made windows; Wine said:" >&2
  tail -n 20 "$state/desktop-probe.log" | sed 's/^/release check:   wine: /' >&2
  return 1
}
launches=0
launch() { # launch FOLDER PROGRAM: starts it in the background, its output in a log of its own
  desktop_ready || true
  launches=$((launches + 1))
  last_log="$state/launch-$launches-$(basename "$2" .exe).log"
  # Ended by wineserver -k later; the subshell's own stderr would only report that kill. A start
  # that failed in Wine's own set-up, before any of the program's code ran (seen beside another
  # clone's Wine on a busy machine), is made again, at most three starts in all, each one said:
  # the rule the tests' runner keeps (scripts/wine-test-program.py).
  (cd "$1" && for start in 1 2 3; do
     WINE_RUN_DEBUG=$wine_debug timeout 120 "${wine_run[@]}" "$2" >"$last_log" 2>&1 || true
     grep -q "failed to map the shared user data" "$last_log" || break
     ((start < 3)) && echo "release check: $2 failed in Wine's own start-up; starting it again"
   done) 2>/dev/null &
  launched+=($!)
}
stop_programs() {
  WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
  for pid in "${launched[@]}"; do { wait "$pid"; } 2>/dev/null || true; done
  launched=()
}

# A program whose results are checked after it: on a busy machine Wine may kill its Unix process
# after it has ended (see scripts/wine-test-program.py), a status that says nothing of it.
run_checked_after() { # run_checked_after PROGRAM [ARGUMENTS...]
  local status=0
  timeout 300 "${wine_run[@]}" "$@" || status=$?
  if ((status == 128 + 9)); then
    echo "release check: Wine killed $(basename "$1") after it had ended; what it did is checked next"
    status=0
  elif ((status == 124)); then
    echo "release check: $(basename "$1") did not end within 300 s" >&2
  fi
  return "$status"
}

# --- The zip, unpacked where a player might put it: a folder on C:, which is where the CA's
# path from the build must still be found (a path without a drive would be read on C:).
run_checked_after cmd /c exit 0
unpacked="$state/prefix/drive_c/Jogos do João"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
folder="$unpacked/DuskPineLauncher-$version-windows-x64"
check "the zip holds both executables, Qt and its plugins, the compiler's runtime" \
  test -f "$folder/DuskPineLauncher.exe" -a -f "$folder/DuskPineLauncher-NoSteam.exe" \
  -a -f "$folder/Qt6Core.dll" -a -f "$folder/platforms/qwindows.dll" \
  -a -f "$folder/tls/qschannelbackend.dll" -a -f "$folder/libstdc++-6.dll"
check "the zip holds exactly the DLLs that its files import" exactly_the_imported_dlls "$folder"
check "the zip holds Qt's Portuguese texts" test -s "$folder/translations/qtbase_pt_BR.qm"
check "the zip holds the licence texts and says where Qt's source is" has_licences "$folder"
ca_path=$(sed -n 's/^DUSKPINE_EXTRA_CA_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")
check "the build names its CA by a Windows path with a drive ($ca_path)" \
  test "${ca_path:1:2}" = ":/"

before=$(service requests)
started=$(date +%s%N)
launch "$folder" DuskPineLauncher.exe
check "the Steam edition opens its window: DuskPine Launcher — Steam" \
  wait_for_title "DuskPine Launcher — Steam"
echo "release check: window after $((($(date +%s%N) - started) / 1000000)) ms"
check "the Steam edition's window shows the pine icon" has_pine_icon "DuskPine Launcher — Steam"
wait_for_request "$before" >/dev/null
user_agent=$(service last-user-agent)
check "the service got the GET with the launcher's User-Agent ($user_agent)" \
  test "$(service requests)" -gt "$before" -a -n "$user_agent"
# The cards' background colour covers a large part of the window once the list is shown; a
# failed fetch shows one message card only.
pixels=$(cards_on_screen "$build/windows-smoke.png" 150000)
echo "release check: screenshot $build/windows-smoke.png, $pixels pixels of card colour"
check "the cards reached the screen" test "$pixels" -gt 150000
stop_programs

launch "$folder" DuskPineLauncher-NoSteam.exe
check "the No-Steam edition opens its window: DuskPine Launcher — No-Steam" \
  wait_for_title "DuskPine Launcher — No-Steam"
check "the No-Steam edition's window shows the pine icon" \
  has_pine_icon "DuskPine Launcher — No-Steam"
stop_programs

# --- The installer, silent, for the current user.
run_checked_after "$setup" /S
# Bounded like the waits after the later installs: once, under load, the session's desktop
# process outlived the installer by minutes, and an unbounded wait would hold the whole run.
if ! WINEPREFIX="$state/prefix" timeout 120 wineserver -w; then
  echo "release check: Wine's session had not ended 120 s after the installer; ending it"
  WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
fi
user_dir=$(find "$state/prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public \
           | head -n 1)
installed="$user_dir/AppData/Local/Programs/DuskPine Launcher"
menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/DuskPine Launcher"
settings="$user_dir/AppData/Roaming/DuskPine Launcher/config.json"
check "the installer put both executables, Qt and the uninstaller under the local programs folder" \
  test -f "$installed/DuskPineLauncher.exe" -a -f "$installed/DuskPineLauncher-NoSteam.exe" \
  -a -f "$installed/Qt6Widgets.dll" -a -f "$installed/platforms/qwindows.dll" \
  -a -f "$installed/Uninstall.exe"
check "the Start menu has both editions and the uninstaller" \
  test -f "$menu/DuskPine Launcher.lnk" -a -f "$menu/DuskPine Launcher (No-Steam).lnk" \
  -a -f "$menu/Desinstalar DuskPine Launcher.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DuskPineLauncher'
# Wine's reg, its output and Wine's errors kept in reg.log. What reg printed tells, not its
# status: on a busy machine Wine may kill reg's Unix process after reg has ended (see
# scripts/wine-test-program.py). 0: the key (or the value) is there; 1: reg said it isn't;
# 2: neither was said.
reg_query() { # reg_query KEY [/v NAME]
  local output status=0
  output=$(WINE_RUN_DEBUG=$wine_debug "${wine_run[@]}" reg query "$@" 2>&1) || status=$?
  printf -- '--- reg query %s: exit status %d\n%s\n' "$*" "$status" "$output" >>"$state/reg.log"
  output=${output//$'\r'/}
  if { [[ "${2:-}" == /v ]] && grep -qE "^ +$3 +REG_" <<<"$output"; } \
    || { [[ $# == 1 ]] && grep -qxF "HKEY_CURRENT_USER${1#HKCU}" <<<"$output"; }; then
    return 0
  fi
  grep -q "Unable to find the specified registry" <<<"$output" && return 1
  return 2
}
# Whether the uninstall entry has the value; when not, what reg and Wine said.
has_value() { # has_value NAME
  local from status=0
  from=$(wc -l <"$state/reg.log")
  reg_query "$uninstall_key" /v "$1" || status=$?
  ((status == 0)) || tail -n "+$((from + 1))" "$state/reg.log" | tail -n 8 \
    | sed 's/^/release check:   reg: /'
  return "$status"
}
no_uninstall_entry() {
  local status=0
  reg_query "$uninstall_key" || status=$?
  ((status == 1))
}
has_uninstall_entry() { has_value UninstallString; }
check "the uninstall entry is in the user's registry" has_uninstall_entry
has_size_entry() { has_value EstimatedSize; }
check "the uninstall entry gives the installed size" has_size_entry
check "the installer put the licence texts and Qt's Portuguese texts in place" \
  test -f "$installed/licenses/README.txt" -a -f "$installed/translations/qtbase_pt_BR.qm"

# The installed program from its folder on C:, against the local service through the CA the
# build names by a Windows path.
before=$(service requests)
launch "$installed" DuskPineLauncher.exe
check "the installed program opens its window" wait_for_title "DuskPine Launcher — Steam"
check "the installed program fetched the list" test "$(wait_for_request "$before")" -gt "$before"
pixels=$(cards_on_screen "$build/windows-installed.png" 150000)
echo "release check: screenshot $build/windows-installed.png, $pixels pixels of card colour"
check "the installed program's cards reached the screen" test "$pixels" -gt 150000
if grep -q "CA file" "$user_dir/AppData/Roaming/DuskPine Launcher/launcher.log" 2>/dev/null; then
  grep "CA file" "$user_dir/AppData/Roaming/DuskPine Launcher/launcher.log" | head -n 3
fi

# An install over running launchers of both editions closes them before it touches a file.
launch "$installed" DuskPineLauncher-NoSteam.exe
wait_for_title "DuskPine Launcher — No-Steam" || true
echo "release check: launcher windows before the install over them: $(launcher_windows)"
timeout 120 "${wine_run[@]}" "$setup" /S || true
WINEPREFIX="$state/prefix" timeout 120 wineserver -w || true
check "the install over running launchers closed them" test "$(launcher_windows)" = 0
check "the install over running launchers completed" \
  test -f "$installed/DuskPineLauncher.exe" -a -f "$installed/Uninstall.exe"
check "the uninstall entry is still there" has_uninstall_entry
stop_programs

# A settings file as the No-Steam edition leaves it; the uninstaller must not touch it.
mkdir -p "$(dirname "$settings")"
echo '{"hl_exe": "C:\\Games\\hl.exe"}' >"$settings"
# The uninstaller, with both editions running.
launch "$installed" DuskPineLauncher.exe
launch "$installed" DuskPineLauncher-NoSteam.exe
wait_for_title "DuskPine Launcher — Steam" || true
echo "release check: launcher windows before the uninstall: $(launcher_windows)"
timeout 120 "${wine_run[@]}" "$installed/Uninstall.exe" /S || true
WINEPREFIX="$state/prefix" timeout 120 wineserver -w || true
check "the uninstall closed the running launchers" test "$(launcher_windows)" = 0
left=$(find "$installed" 2>/dev/null | head -n 5 || true)
[[ -z "$left" ]] || echo "release check: left behind: $left"
check "the uninstaller removed the program folder" test ! -e "$installed"
check "the uninstaller removed the Start-menu entries" test ! -e "$menu"
check "the uninstaller removed the uninstall entry" no_uninstall_entry
check "the settings file is still there" test -f "$settings"

# --- Figures: start-up to the first paint under Wine, the launcher beside plain Qt windows, on
# the Windows platform plugin (printed, not checked).
qt_dir=$(scripts/build-qt-windows.sh --path)
runtime_dirs=()
for dll in libstdc++-6.dll libwinpthread-1.dll; do
  runtime_dirs+=(--dll-dir "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")
done
bench_status=0
# Held for the whole benchmark, so that no child of it starts a desktop of its own.
desktop_ready "(the benchmark's end)" 300 || true
(cd "$build/bench" && QT_QPA_PLATFORM=windows timeout 240 "${wine_run[@]}" \
   --dll-dir "$qt_dir/bin" "${runtime_dirs[@]}" ./bench_startup.exe 5) || bench_status=$?
# The benchmark exits 1 when its figure misses the goal; anything else means it did not finish.
case $bench_status in
  0) ;;
  1) echo "release check: start-up under Wine missed its goal (the figures above; not checked)" ;;
  *) echo "release check: the start-up benchmark did not finish (exit status $bench_status)" ;;
esac
stop_programs

if ((failures)); then
  echo "release check: $failures check(s) failed"
  exit 1
fi
echo "release check: all checks passed"
