#!/bin/sh
# The header-only libraries the build compiles in: stb (PNG reading and writing,
# DXT encoding) and nlohmann/json. Run by the Makefile before configuring: when a
# header is missing, installs its Debian package as root, else says what to run.
set -eu
missing=""
for header in stb/stb_image.h:libstb-dev stb/stb_image_write.h:libstb-dev \
              stb/stb_dxt.h:libstb-dev nlohmann/json.hpp:nlohmann-json3-dev; do
  file=${header%%:*}
  package=${header#*:}
  if [ ! -f "/usr/include/$file" ]; then
    case " $missing " in *" $package "*) ;; *) missing="$missing $package" ;; esac
  fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing the build's header packages:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # shellcheck disable=SC2086  # one word per package
  apt-get install -y -q $missing
else
  echo "The build needs these packages. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
