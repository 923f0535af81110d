#!/usr/bin/env bash
# Makes a Wine prefix ready for unattended runs, once:
#   wine-prefix.sh TEMPLATE [COPY]
# creates the prefix TEMPLATE unless it is ready already (a new prefix, Wine's
# window management off so that closing a window does not stall without a
# window manager, the crash dialog off so that a crash ends the program
# instead of hanging the run, the Light visual style on, so that the
# programs draw their controls as on a current Windows), then, when COPY is
# given and missing or made by an older recipe, copies TEMPLATE to COPY.
# Safe to call from several processes at once. Start it through
# wine-start.sh, as every Wine command of the tests.
set -eu

# Written into .ready; a prefix made by another recipe is made again.
recipe=2

template=$(realpath -m "$1")  # Wine takes only absolute prefixes
copy=${2:+$(realpath -m "$2")}

made_by_recipe() { [ "$(cat "$1/.ready" 2>/dev/null)" = "$recipe" ]; }
ready() {
  if [ -n "$copy" ]; then made_by_recipe "$copy"; else made_by_recipe "$template"; fi
}

ready && exit 0
mkdir -p "$(dirname "$template")"
exec 9>"$template.lock"
flock 9
ready && exit 0

if ! made_by_recipe "$template"; then
  rm -rf "$template"
  (
    export WINEPREFIX=$template WINEDEBUG=-all
    # No prompts to download Mono or Gecko: nothing here needs them.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    theme='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
    wine reg add "$theme" /v DllName /d 'C:\windows\resources\themes\light\light.msstyles' /f
    wine reg add "$theme" /v ColorName /d Blue /f
    wine reg add "$theme" /v SizeName /d NormalSize /f
    wine reg add "$theme" /v ThemeActive /d 1 /f
    # The registry reaches the disk when the server ends.
    wineserver -w
  ) >"$template.log" 2>&1 || {
    echo "wine-prefix.sh: could not make the Wine prefix $template; see $template.log" >&2
    exit 1
  }
  echo "$recipe" >"$template/.ready"
fi

if [ -n "$copy" ]; then
  rm -rf "$copy.tmp" "$copy"
  cp -a "$template" "$copy.tmp"
  mv "$copy.tmp" "$copy"
fi
