#!/usr/bin/env bash
# Installs every Debian package that building and testing quillmere needs.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git
  libsqlite3-dev libicu-dev libsimdjson-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev libglib2.0-dev dbus-daemon
  libgtk-3-dev libwebkit2gtk-4.1-dev media-types bubblewrap xdg-utils
  libx11-dev libxtst-dev
  nodejs npm
  xvfb xauth x11-utils xdotool xclip imagemagick sqlite3
  chromium poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node comes with the machine on some hosts and from Debian on others.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
