#!/usr/bin/env bash
# Runs a Windows executable under Wine for the cross-built tests and the smoke run:
#   scripts/wine-run.sh STATE_DIR [--dll-dir DIR]... [--service-relay SOURCE_DIR] PROGRAM.exe [ARGUMENTS...]
# Everything Wine keeps (the prefix, and the home folder it links its shell folders to) lives in
# STATE_DIR, which is made once and reused. Wine gets no bridges to the host's desktop: the menu
# builder and the browser bridge are switched off, and so are the Mono and Gecko installers that
# would ask for a download. There is no display unless WINE_RUN_DISPLAY names one (the smoke
# run's Xvfb).
#   --dll-dir DIR          a folder searched for DLLs (Qt's and the compiler's), through WINEPATH
#   --service-relay DIR    starts scripts/wine-service-relay.py for the local service of the
#                          source tree DIR, for as long as the program runs
# Wine passes no Unix QT_* variable on: QT_QPA_PLATFORM is handed over as WINEQT_QPA_PLATFORM,
# and the offscreen platform finds its fonts through QT_QPA_FONTDIR, set here to DejaVu Sans.
# Wine's own messages are off unless WINE_RUN_DEBUG gives a WINEDEBUG value for them.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
state=$(realpath -m "$1")
shift

dll_dirs=()
relay_source=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --dll-dir) dll_dirs+=("$2"); shift 2 ;;
    --service-relay) relay_source=$2; shift 2 ;;
    *) break ;;
  esac
done

# A Unix path as Wine's Z: drive sees it.
windows_path() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }

mkdir -p "$state/home"
export HOME="$state/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINE_RUN_DEBUG:--all}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winebrowser.exe=d;mscoree=d;mshtml=d"
display=${WINE_RUN_DISPLAY:-}
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

if [[ ${#dll_dirs[@]} -gt 0 ]]; then
  winepath=""
  for dir in "${dll_dirs[@]}"; do
    winepath+="${winepath:+;}$(windows_path "$dir")"
  done
  export WINEPATH="$winepath"
fi
if [[ -n "${QT_QPA_PLATFORM:-}" ]]; then
  export WINEQT_QPA_PLATFORM="$QT_QPA_PLATFORM"
fi
# Only DejaVu Sans, so that the fallback for "Segoe UI" is a plain sans face.
fonts="$state/fonts"
if [[ ! -e "$fonts/DejaVuSans.ttf" ]] && [[ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ]]; then
  mkdir -p "$fonts"
  ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf "$fonts/"
fi
export WINEQT_QPA_FONTDIR
WINEQT_QPA_FONTDIR=$(windows_path "$fonts")

wine=""
for candidate in wine64 /usr/lib/wine/wine64 wine; do
  if command -v "$candidate" >/dev/null 2>&1; then
    wine=$candidate
    break
  fi
done
if [[ -z "$wine" ]]; then
  echo "wine-run.sh: Wine is not installed" >&2
  exit 127
fi

# Tests start in parallel: the first one makes the prefix, the others wait for it. The Windows
# platform's windows ask for "Segoe UI"; Wine draws DejaVu Sans in its place.
ready="$WINEPREFIX/.duskpine-ready-2"
if [[ ! -f "$ready" ]]; then
  exec 9>"$state/prefix.lock"
  flock 9
  if [[ ! -f "$ready" ]]; then
    "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Segoe UI" /d "DejaVu Sans" /f \
      </dev/null >/dev/null 2>&1 9>&- || true
    wineserver -w 2>/dev/null 9>&- || true
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      echo "wine-run.sh: could not create the Wine prefix in $WINEPREFIX" >&2
      exit 1
    fi
    touch "$ready"
  fi
  exec 9>&-
fi

if [[ -n "$display" ]]; then
  export DISPLAY="$display"
fi

# The first program against a new wineserver starts Wine's own processes (services.exe, the
# device and Plug and Play services), and they inherit that program's Unix descriptors and live
# as long as the server does. Were that program a test, CTest would wait for the end of the
# test's output for as long: a test that ended at once "hangs" until its time-out. So a server
# is started here when none runs, made to stay WINE_RUN_PERSIST seconds (30 unless told) after
# its last program (scripts/windows-tests.sh keeps one for the whole run), and Wine's processes
# come from a start with no output at all, on the display the program gets.
# The desktop's own process (explorer.exe /desktop) is the same kind, but ends with the last
# program that had a window or a menu: scripts/windows-tests.sh starts it with no output for its
# run. It isn't kept here, where it would keep the server from ever ending (the release check
# waits for that) and hold its starting program's current folder.
exec 9>"$state/server.lock"
flock 9
# (Nor may they hold this lock.)
if wineserver "-p${WINE_RUN_PERSIST:-30}" </dev/null >/dev/null 2>&1 9>&-; then
  "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 9>&- || true
fi
exec 9>&-

if [[ -z "$relay_source" ]]; then
  exec "$wine" "$@"
fi

# The relay lives as long as this script: it ends by itself when its parent is gone.
exec {relay_out}< <(exec python3 "$here/wine-service-relay.py" "$(realpath "$relay_source")")
relay_pid=$!
read -r -t 10 relay_port relay_token <&"$relay_out" || {
  echo "wine-run.sh: the local service relay did not start" >&2
  exit 1
}
exec {relay_out}<&-
export DUSKPINE_LOCAL_SERVICE_RELAY="127.0.0.1:$relay_port $relay_token"
status=0
"$wine" "$@" || status=$?
kill "$relay_pid" 2>/dev/null || true
exit "$status"
