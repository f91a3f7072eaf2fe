#!/usr/bin/env bash
# Installs what is missing, builds the launcher pointed at the local demo service, starts that
# service on 127.0.0.1 and opens the launcher. Closing the window stops the service.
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
trap 'kill "$SERVICE_PID" 2>/dev/null || true' EXIT
read -r ready _ <&"${SERVICE[0]}" || true
if [[ "${ready:-}" != READY ]]; then
  echo "The demo service did not start (is port $port free?)" >&2
  exit 1
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running the launcher under Xvfb." >&2
  xvfb-run -a build/demo/duskpine-launcher
else
  build/demo/duskpine-launcher
fi
