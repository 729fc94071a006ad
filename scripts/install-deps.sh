#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again: it only
# installs what is missing and says nothing when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev
  libbson-dev portaudio19-dev libasound2-dev libportmidi-dev zlib1g-dev
  libgtest-dev libgmock-dev
  xvfb xauth
  pulseaudio pulseaudio-utils libasound2-plugins
  # The end-to-end test drives the real program as a screen reader does and grabs the screen.
  dbus-x11 at-spi2-core python3-pyatspi xdotool imagemagick
)
if [ "${VELLOPHONE_WITH_TORCH:-1}" = 1 ]; then
  packages+=(libtorch-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
