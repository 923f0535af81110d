#!/usr/bin/env bash
# Runs a Windows program of this build under Wine, for ctest:
#   wine-run.sh WINE_DIR PROGRAM [ARGUMENT ...]
# in the prefix WINE_DIR/prefix, copied from WINE_DIR/template (made first
# when missing), on the display in DISPLAY. Returns the program's exit code.
# Several may run at once in the one prefix. Wine starts through
# wine-start.sh, which every process it starts inherits.
set -u

wine_dir=$(realpath -m "$1")  # Wine takes only absolute prefixes
shift

if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run.sh: DISPLAY is not set; Windows programs need an X display" \
       "to run under Wine. scripts/test.sh starts one (Xvfb)." >&2
  exit 1
fi

here=$(dirname "$0")
"$here/wine-start.sh" "$here/wine-prefix.sh" "$wine_dir/template" "$wine_dir/prefix" || exit 1

export WINEPREFIX=$wine_dir/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec "$here/wine-start.sh" wine "$@"
