#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent and quiet when everything is already present. Run as root.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # wire messages
  protobuf-compiler libprotobuf-dev python3 python3-protobuf
  # runtime libraries
  zlib1g-dev libjsoncpp-dev libssl-dev openssl libplist-dev libcurl4-openssl-dev
  libsecret-1-dev libavahi-compat-libdnssd-dev libpng-dev
  # X11 input and capture
  libx11-dev libxcb1-dev libxtst-dev libxrandr-dev libxext-dev
  # application shell
  qt6-base-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the stand-in for SketchUp's Ruby side
  ruby
  iproute2 util-linux procps
  dbus dbus-x11 avahi-daemon avahi-utils gnome-keyring libsecret-tools
  xvfb xdotool x11-utils x11-xserver-utils imagemagick xcompmgr
)

# With --check, only says whether anything is missing (exit status 1 if so),
# without needing privileges.
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
[ "${1:-}" = "--check" ] && exit 1

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Services that were already running are left alone; the tests start their
# own, restricted daemons in a private namespace.
