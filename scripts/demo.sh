#!/usr/bin/env bash
# Installs what is missing, builds the launcher pointed at the local demo service, starts that
# service and the stand-in game servers its list names (127.0.0.1:27101 and on) and opens the
# launcher. Closing the window stops them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build

cmake --preset demo
cmake --build --preset demo --parallel "$(nproc)"

# The demo build trusts this folder's throwaway CA and talks to this port (see the demo preset).
cert_dir="$PWD/build/demo/demo-certs"
port=47631

coproc SERVICE { exec python3 tools/local_service/serve.py --host 127.0.0.1 --port "$port" \
                   --cert-dir "$cert_dir" --demo; }
service_pid=$SERVICE_PID
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
read -r ready _ <&"${SERVICE[0]}" || true
if [[ "${ready:-}" != READY ]]; then
  echo "The demo service did not start (is port $port free?)" >&2
  exit 1
fi

# The list's servers answer the game's own queries (latency, flags, players) from loopback. They
# stop at the end of their input, which this script holds open until it ends.
coproc GAME_SERVERS { exec python3 tools/game_server/serve_a2s.py \
                        --servers-file tools/game_server/demo_servers.json; }
game_servers_pid=$GAME_SERVERS_PID
trap 'kill "$service_pid" "$game_servers_pid" 2>/dev/null || true' EXIT
read -r ready _ <&"${GAME_SERVERS[0]}" || true
if [[ "${ready:-}" != READY ]]; then
  echo "The stand-in game servers did not start (are ports 27101-27130 free?)" >&2
  exit 1
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running the launcher under Xvfb." >&2
  xvfb-run -a build/demo/duskpine-launcher
else
  build/demo/duskpine-launcher
fi
