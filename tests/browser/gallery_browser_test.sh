#!/bin/sh
# The gallery page in headless Chromium: gallery_browser_test.sh <vestrak binary>.
# Skips (exit code 77) with one line where Chromium or Node.js is missing, unless
# VESTRAK_BROWSER_REQUIRED=1 makes that a failure. VESTRAK_CHROMIUM names
# another Chromium than /usr/bin/chromium.
chromium=${VESTRAK_CHROMIUM:-/usr/bin/chromium}
skip() {
  if [ "${VESTRAK_BROWSER_REQUIRED:-}" = 1 ]; then
    echo "FAILED: $1, and VESTRAK_BROWSER_REQUIRED=1"
    exit 1
  fi
  echo "SKIPPED: $1"
  exit 77
}
[ -x "$chromium" ] || skip "the gallery's browser test needs Chromium at $chromium (Debian package chromium)"
command -v node >/dev/null 2>&1 || skip "the gallery's browser test needs Node.js (Debian package nodejs)"
exec node "$(dirname "$0")/gallery_browser_test.js" "$1" "$chromium"
