#!/usr/bin/env bash
# Installs what the build needs and is missing. Safe to run again: it does
# nothing when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev libssl-dev libboost-dev zlib1g-dev libpng-dev
  libjpeg-dev libglm-dev nlohmann-json3-dev libpugixml-dev libmcrypt-dev
  libbullet-dev libgtest-dev libgmock-dev libbenchmark-dev libuv1-dev
  libcpp-httplib-dev openssl curl
  # By version: plain clang-format is another version on newer Debian.
  clang-format-14
  # The fuzz targets: clang-14 only recommends the runtime that holds libFuzzer.
  clang-14 libclang-rt-14-dev
  # Downloaded sounds; the WebSocket interop peer of the tests.
  libsndfile1-dev libopenmpt-dev python3-websockets
  # Files libnode reads at run time; they install beside any Node.js.
  node-acorn node-cjs-module-lexer node-undici
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then $SUDO apt-get update -qq; updated=1; fi
}

if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  apt_update
  $SUDO apt-get install -y -qq "${missing[@]}"
fi

# V8 comes from Debian's Node 18 embedder library. When the machine already
# has Debian's libnode-dev, use it; when nothing conflicts, install it; when
# another Node.js package is installed (it conflicts with libnode108), unpack
# the two packages into .deps/node without touching the machine's Node.js.
NODE_DIR=.deps/node
node_ok() {
  [ -f "$1/usr/include/node/node_version.h" ] &&
    grep -q 'define NODE_MAJOR_VERSION 18' "$1/usr/include/node/node_version.h" &&
    ls "$1"/usr/lib/*/libnode.so.108 >/dev/null 2>&1
}
if node_ok "" ; then
  exit 0
fi
if node_ok "$NODE_DIR"; then
  exit 0
fi
if ! dpkg-query -W -f='${Status}' nodejs 2>/dev/null | grep -q "install ok installed" ||
   dpkg-query -W -f='${Version}' nodejs 2>/dev/null | grep -q '^18\.'; then
  echo "install-deps: installing libnode-dev"
  apt_update
  $SUDO apt-get install -y -qq libnode-dev
  node_ok "" && exit 0
fi
echo "install-deps: unpacking libnode108 and libnode-dev into $NODE_DIR"
apt_update
dl=$(mktemp -d)
( cd "$dl" && apt-get download libnode108 libnode-dev >/dev/null 2>&1 )
rm -rf "$NODE_DIR"
mkdir -p "$NODE_DIR"
for deb in "$dl"/*.deb; do dpkg-deb -x "$deb" "$NODE_DIR"; done
rm -rf "$dl"
node_ok "$NODE_DIR" || { echo "install-deps: libnode unpack failed" >&2; exit 1; }
