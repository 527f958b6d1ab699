#!/bin/sh
# Installs everything Orvane4 needs to build and test, from Debian 12 packages. Run as root.
# Quick when everything is installed already. The servers' own services are not started: the
# tests start their own copies on loopback.
set -eu

packages="
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev openssl curl ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  nginx squid python3 python3-httpbin gunicorn python3-gunicorn iproute2 util-linux
  pkg-config graphviz
  libncurses-dev libxt-dev libjpeg-dev
  libkrb5-dev krb5-kdc krb5-admin-server krb5-user apache2-bin libapache2-mod-auth-gssapi
"

missing=""
for package in $packages; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing="$missing $package"
done
if [ -z "$missing" ]; then
  echo "install-deps: all packages are installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing:$missing; run this script as root" >&2
  exit 1
fi

# Keep the package scripts from starting nginx and squid as system services (on ports 80 and
# 3128) while installing, unless the machine already has its own policy.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi

export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing$missing"
apt-get update
# shellcheck disable=SC2086 # the list is split on purpose
apt-get install -y --no-install-recommends $missing
