#!/usr/bin/env bash
# Sets up, builds and starts GLIMMORA. Without a display it starts under a virtual X server
# (Xvfb), or offscreen where Xvfb is missing. Arguments go to the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

app="$root/build/bin/glimmora"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec "$app" "$@"
elif command -v xvfb-run >/dev/null 2>&1; then
  echo "No display: starting GLIMMORA on a virtual screen (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$app" "$@"
else
  echo "No display: starting GLIMMORA offscreen."
  QT_QPA_PLATFORM=offscreen exec "$app" "$@"
fi
