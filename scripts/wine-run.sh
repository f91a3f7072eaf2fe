#!/usr/bin/env bash
# Runs a Windows executable under Wine for the cross-built tests:
#   scripts/wine-run.sh STATE_DIR PROGRAM.exe [ARGUMENTS...]
# Everything Wine keeps (the prefix, and the home folder it links its shell folders to) lives in
# STATE_DIR, which is made once and reused. Wine gets no display and no bridges to the host's
# desktop: the menu builder and the browser bridge are switched off, and so are the Mono and
# Gecko installers that would ask for a download.
set -euo pipefail

state=$(realpath -m "$1")
shift

mkdir -p "$state/home"
export HOME="$state/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEPREFIX="$state/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winebrowser.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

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

# Tests start in parallel: the first one makes the prefix, the others wait for it.
if [[ ! -f "$WINEPREFIX/.duskpine-ready" ]]; then
  exec 9>"$state/prefix.lock"
  flock 9
  if [[ ! -f "$WINEPREFIX/.duskpine-ready" ]]; then
    "$wine" wineboot --init >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
    if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
      echo "wine-run.sh: could not create the Wine prefix in $WINEPREFIX" >&2
      exit 1
    fi
    touch "$WINEPREFIX/.duskpine-ready"
  fi
  exec 9>&-
fi

exec "$wine" "$@"
