#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the main job need. Run as root.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
packages=(
  build-essential cmake ninja-build git pkg-config python3
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev
  libsodium-dev
  libtiff-dev libtiff-tools libpng-dev libfreetype-dev fonts-dejavu-core
  poppler-utils xvfb xauth fonts-liberation2
  libpoppler-cpp-dev
  # The listing test builds a German locale from these sources.
  locales
  # The print monitor renders PostScript jobs with it; the PDF input benchmark's yardstick.
  ghostscript
  # Print to fax: the capture tests start a private cupsd; its filters turn jobs into PDF.
  cups
  cups-client
  cups-filters
  # prnwatch32 mails files through xdg-email (and prints dropped files with lp, above).
  xdg-utils
  # The desktop notification test runs a private session bus.
  dbus-daemon
  # The SMB pipe transport.
  libsmbclient-dev
  # Tests only: the stand-in SMB server in front of the emulator, and Samba's smbd as the real one.
  python3-impacket
  samba
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  apt-get update -qq
  # The tests start private cupsd and smbd instances of their own: the packages' system services are
  # neither started now (policy-rc.d refuses) nor, for the file server, at the next boot.
  policy=/usr/sbin/policy-rc.d
  made_policy=
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && made_policy=1
    trap 'rm -f "$policy"' EXIT
  fi
  status=0
  apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  [[ -n $made_policy ]] && rm -f "$policy"
  ((status == 0)) || exit "$status"
  if [[ " ${missing[*]} " == *" samba "* ]] && command -v systemctl >/dev/null; then
    systemctl disable --quiet smbd nmbd samba-ad-dc 2>/dev/null || true
  fi
fi
