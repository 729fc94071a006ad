#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it (under a virtual display when there is none).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLO_TESTS=OFF >/dev/null
cmake --build "$build" --parallel
app="$build/src/ui/main/vellophone-studio"
if [ ! -x "$app" ]; then
  echo "Built the libraries; the program itself is not part of this build yet."
  exit 0
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
