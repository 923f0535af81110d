#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it, in a Wine prefix of
# its own:
#   installer_test.sh CPACK WINE_DIR BUILD_DIR GUI_TESTS FIXTURES VERSION
# WINE_DIR holds the template prefix (cmake/wine-prefix.sh), BUILD_DIR the
# build tree whose packages/ holds the installer that CPack made; GUI_TESTS
# is the GUI test program, FIXTURES the folder of real MP3 files.
#
# 1. An older version (the same programs, as version 0.9, with one file more)
#    is installed silently with quarnel.exe on the PATH.
# 2. This version is installed over it: the older one's files are gone, the
#    PATH holds the folder once, the entries name this version.
# 3. The installed programs run: quarnel.exe through the PATH, the desktop
#    program under the GUI tests of its start state.
# 4. The uninstaller runs (it restarts itself from the temporary folder) and
#    is waited for: no file, shortcut, registry entry or PATH entry is left.
# 5. A PATH longer than the installer's strings can hold is left exactly as
#    it was by an install that asks for the PATH entry, and by the uninstall.
# 6. An install with /D= over an installed version goes into the folder
#    given: the installed one is removed, the PATH entry moves along.
set -euo pipefail

cpack=$1
wine_dir=$(realpath -m "$2")
build=$(realpath -m "$3")
gui_tests=$4
fixtures=$5
package_version=$6
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "installer_test.sh: DISPLAY is not set; the installed program needs an X display" >&2
  exit 1
fi

prefix=$wine_dir/installer-prefix
work=$build/tests/package/installer
rm -rf "$prefix" "$work"
mkdir -p "$work"
bash "$here/../../cmake/wine-prefix.sh" "$wine_dir/template" "$prefix"

export WINEPREFIX=$prefix WINEDEBUG=-all
# No desktop menu entries on the Linux side, no Mono or Gecko prompts.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

program_files="$prefix/drive_c/Program Files/MP3 Quarnel"
shortcut="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/MP3 Quarnel.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\MP3 Quarnel'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

registry() {  # registry KEY VALUE: the value's data, "" when there is none
  wine reg query "$1" /v "$2" /reg:64 2>/dev/null |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | tr -d '\r'
}
path_entries() { registry "$environment_key" Path | tr ';' '\n' | grep -cxF 'C:\Program Files\MP3 Quarnel' || true; }
# A silent (un)installer returns at once to the shell's wine; its work ends
# when the prefix's last process does.
run_and_wait() { wine "$@"; wineserver -w; }

new=$(ls "$build"/packages/mp3quarnel-*-win64-setup.exe)
echo "installer: $new"

# The older version: CPack again, with another version and a file more.
mkdir -p "$work/extra"
echo "a file only the older version has" >"$work/extra/OLDER.txt"
"$cpack" -G NSIS --config "$build/CPackConfig.cmake" -B "$work/older" \
  -D CPACK_PACKAGE_VERSION=0.9 -D CPACK_PACKAGE_FILE_NAME=older \
  -D "CPACK_INSTALLED_DIRECTORIES=$work/extra;." >"$work/older.log" 2>&1 ||
  { cat "$work/older.log"; exit 1; }

run_and_wait "$work/older/older-setup.exe" /S /PATH
check "the older version is installed" test -f "$program_files/OLDER.txt"
check "the older version is on the PATH" test "$(path_entries)" = 1

run_and_wait "$new" /S
check "the older version's own file is gone" test ! -e "$program_files/OLDER.txt"
for file in mp3quarnel.exe quarnel.exe README.txt LICENSE.txt uninstall.exe; do
  check "$file is installed" test -f "$program_files/$file"
done
check "the installed readme is this build's" \
  cmp -s "$program_files/README.txt" "$build/generated/packaging/README.txt"
check "the Start-menu shortcut exists" test -f "$shortcut"
check "the PATH holds the folder once" test "$(path_entries)" = 1
version=$(registry "$uninstall_key" DisplayVersion)
check "Add/Remove Programs shows this version ($version)" \
  test "$version" = "$package_version"
check "Add/Remove Programs names the uninstaller" \
  test "$(registry "$uninstall_key" UninstallString)" = '"C:\Program Files\MP3 Quarnel\uninstall.exe"'

probe=$(wine cmd /c quarnel probe "$(printf 'Z:%s' "$fixtures/cbr128.mp3" | tr / '\\')" | tr -d '\r')
check "quarnel.exe runs through the PATH" grep -q '^Bit Rate: 128 kbps' <<<"$probe"
check "the desktop program runs" env \
  QUARNEL_APP_EXE='C:\Program Files\MP3 Quarnel\mp3quarnel.exe' \
  QUARNEL_FIXTURES="$(printf 'Z:%s' "$fixtures" | tr / '\\')" \
  wine "$gui_tests" --gtest_filter='ShellGui.StartStateOfEveryPage:ShellGui.ThemedControlsAndTheVersionTexts:ShellGui.QuitButtonAndCloseBoxExitWithZero'
wineserver -w

run_and_wait "$program_files/uninstall.exe" /S
check "the program folder is gone" test ! -e "$program_files"
check "the shortcut is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" \
  bash -c "! wine reg query '$uninstall_key' /reg:64 >/dev/null 2>&1"
check "the PATH no longer holds the folder" test "$(path_entries)" = 0
check "the PATH keeps its other entries" \
  bash -c "wine reg query '$environment_key' /v Path | grep -qi 'system32'"

long_path='%SystemRoot%\system32;%SystemRoot%'
for i in $(seq 1 60); do long_path+=";C:\Tools\Some Tool $i\bin"; done
wine reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null
run_and_wait "$new" /S /PATH
check "with a long PATH the programs are installed" test -f "$program_files/quarnel.exe"
check "a long PATH is left as it was by the install" \
  test "$(registry "$environment_key" Path)" = "$long_path"
run_and_wait "$program_files/uninstall.exe" /S
check "a long PATH is left as it was by the uninstall" \
  test "$(registry "$environment_key" Path)" = "$long_path"
check "with a long PATH the program folder is gone" test ! -e "$program_files"

wine reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d '%SystemRoot%\system32;%SystemRoot%' /f >/dev/null
run_and_wait "$new" /S /PATH
check "installed into Program Files before /D=" test -f "$program_files/quarnel.exe"
run_and_wait "$new" /S '/D=C:\Tools\Quarnel'
tools="$prefix/drive_c/Tools/Quarnel"
check "/D= over an installed version installs into the folder given" \
  test -f "$tools/quarnel.exe" -a -f "$tools/mp3quarnel.exe"
check "the version installed before is removed" test ! -e "$program_files"
check "Add/Remove Programs names the folder given" \
  test "$(registry "$uninstall_key" InstallLocation)" = 'C:\Tools\Quarnel'
tools_entries() { registry "$environment_key" Path | tr ';' '\n' | grep -cixF 'C:\Tools\Quarnel' || true; }
check "the PATH holds the folder given once" test "$(tools_entries)" = 1
check "the PATH no longer holds the old folder" test "$(path_entries)" = 0
run_and_wait "$tools/uninstall.exe" /S
check "the folder given is gone after the uninstall" test ! -e "$tools"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
