#!/usr/bin/env bash
# Installs every Debian package the build, the application and the test suite need.
# This is the only place that lists packages. Idempotent: does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache clang-14 lld pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  qt6-declarative-dev qt6-declarative-dev-tools qt6-svg-dev
  qt6-httpserver-dev qt6-websockets-dev qt6-webengine-dev qt6-5compat-dev
  qtkeychain-qt6-dev libqt6sql6-sqlite libqt6sql6-psql libsqlite3-dev qt6-qpa-plugins qt6-image-formats-plugins
  fonts-liberation fonts-inter fonts-dejavu-core
  # Fonts many desktops have beside the program's own: the suite runs with them, so it shows
  # that nothing depends on the machine's fonts.
  fonts-noto-core fonts-dejavu-extra fonts-urw-base35
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml
  qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-dialogs qml6-module-qtqml-statemachine
  qml6-module-qttest
  libvtk9-dev libcgal-dev libtbb-dev libeigen3-dev libboost-dev libgmp-dev libmpfr-dev
  libsodium-dev python3-cryptography
  xvfb xauth poppler-utils libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils x11-apps xdotool
  gnome-keyring libsecret-1-0 dbus dbus-x11
  libfuzzer-14-dev
  # OpenVDB's distance-field offset, a side the volume step's benchmark compares against (the
  # benchmark only: the program does not link it).
  libopenvdb-dev
  postgresql-15 openssl
  # Readers of exported device files for the developer's check by hand: a mesh checker and a
  # real slicer.
  admesh prusa-slicer
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing ${#missing[@]} packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}"
