#!/usr/bin/env bash
# Checks the Windows release of build/windows-cross (after `cpack`) under Wine, in a fresh prefix
# inside the build folder, on an Xvfb display of its own:
#   - the zip, unpacked into a folder whose name has spaces and accents: both executables open
#     their windows with the edition's title on the Windows platform plugin, with nothing but
#     what the zip holds (no DLL search path is added); the local service gets the GET with the
#     launcher's User-Agent; a screenshot is kept, and the cards must have reached the screen;
#   - the installer: a silent install (/S) puts both executables, the Qt files and the Start-menu
#     entries in place, the installed program opens its window, and the silent uninstall
#     removes what the installer put there and leaves the settings file alone;
#   - and prints the start-up benchmark's figures under Wine.
# The service listens on 127.0.0.1:47641 only, the address the windows-cross preset builds in.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$PWD
build=$root/build/windows-cross
state=$build/release-check
certs=$build/smoke-certs
port=47641
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
zip=$build/DuskPineLauncher-$version-windows-x64.zip
setup=$build/DuskPineLauncher-$version-setup.exe
wine_run=("$root/scripts/wine-run.sh" "$state")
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

# The display, on a free number; nothing reaches it from outside this machine.
exec 6< <(exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display_number <&6 || { echo "release check: Xvfb did not start" >&2; exit 1; }
display=:$display_number
export WINE_RUN_DISPLAY=$display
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

# A window's exact title (UTF-8) when one with this text in its name is on the display.
window_title() {
  local id
  id=$(xwininfo -display "$display" -root -tree 2>/dev/null | grep -F "DuskPine Launcher" \
       | awk '{print $1}' | head -n 1)
  [[ -n "$id" ]] || return 1
  xprop -display "$display" -id "$id" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}
wait_for_title() { # wait_for_title EXPECTED
  local title=""
  for _ in $(seq 1 120); do
    title=$(window_title || true)
    [[ "$title" == "$1" ]] && return 0
    sleep 0.5
  done
  echo "release check: window title seen: '${title}'" >&2
  return 1
}
launched=()
launch() { # launch FOLDER PROGRAM: starts it in the background, its output in a log
  # Ended by wineserver -k later; the subshell's own stderr would only report that kill.
  (cd "$1" && timeout 120 "${wine_run[@]}" "$2" >"$state/$(basename "$2" .exe).log" 2>&1 || true) \
    2>/dev/null &
  launched+=($!)
}
stop_programs() {
  WINEPREFIX="$state/prefix" wineserver -k 2>/dev/null || true
  for pid in "${launched[@]}"; do { wait "$pid"; } 2>/dev/null || true; done
  launched=()
}

# --- The zip, unpacked where a player might put it.
"${wine_run[@]}" cmd /c exit 0
unpacked="$state/Jogos do João"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
folder="$unpacked/DuskPineLauncher-$version-windows-x64"
check "the zip holds both executables, Qt and its plugins, the compiler's runtime" \
  test -f "$folder/DuskPineLauncher.exe" -a -f "$folder/DuskPineLauncher-NoSteam.exe" \
  -a -f "$folder/Qt6Core.dll" -a -f "$folder/platforms/qwindows.dll" \
  -a -f "$folder/tls/qschannelbackend.dll" -a -f "$folder/libstdc++-6.dll"

before=$(service requests)
started=$(date +%s%N)
launch "$folder" DuskPineLauncher.exe
check "the Steam edition opens its window: DuskPine Launcher — Steam" \
  wait_for_title "DuskPine Launcher — Steam"
echo "release check: window after $((($(date +%s%N) - started) / 1000000)) ms"
for _ in $(seq 1 60); do
  [[ $(service requests) -gt $before ]] && break
  sleep 0.5
done
user_agent=$(service last-user-agent)
check "the service got the GET with the launcher's User-Agent ($user_agent)" \
  test "$(service requests)" -gt "$before" -a -n "$user_agent"
sleep 4
import -display "$display" -window root "$build/windows-smoke.png"
# The cards' background colour covers a large part of the window once the list is shown; a
# failed fetch shows one message card only.
card_pixels=$(convert "$build/windows-smoke.png" -fill black +opaque "#18273a" -fill white \
                -opaque "#18273a" -format "%[fx:int(mean*w*h)]" info:)
echo "release check: screenshot $build/windows-smoke.png, $card_pixels pixels of card colour"
check "the cards reached the screen" test "$card_pixels" -gt 150000
stop_programs

launch "$folder" DuskPineLauncher-NoSteam.exe
check "the No-Steam edition opens its window: DuskPine Launcher — No-Steam" \
  wait_for_title "DuskPine Launcher — No-Steam"
stop_programs

# --- The installer, silent, for the current user.
"${wine_run[@]}" "$setup" /S
WINEPREFIX="$state/prefix" wineserver -w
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
no_uninstall_entry() { ! "${wine_run[@]}" reg query "$uninstall_key" >/dev/null 2>&1; }
has_uninstall_entry() { "${wine_run[@]}" reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1; }
check "the uninstall entry is in the user's registry" has_uninstall_entry

launch "$installed" DuskPineLauncher.exe
check "the installed program opens its window" wait_for_title "DuskPine Launcher — Steam"
stop_programs

# A settings file as the No-Steam edition leaves it; the uninstaller must not touch it.
mkdir -p "$(dirname "$settings")"
echo '{"hl_exe": "C:\\Games\\hl.exe"}' >"$settings"
"${wine_run[@]}" "$installed/Uninstall.exe" /S
WINEPREFIX="$state/prefix" wineserver -w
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
(cd "$build/bench" && QT_QPA_PLATFORM=windows timeout 240 "${wine_run[@]}" \
   --dll-dir "$qt_dir/bin" "${runtime_dirs[@]}" ./bench_startup.exe 5) \
  || echo "release check: the start-up benchmark did not run"
stop_programs

if ((failures)); then
  echo "release check: $failures check(s) failed"
  exit 1
fi
echo "release check: all checks passed"
