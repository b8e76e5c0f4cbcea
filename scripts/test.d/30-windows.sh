# The 32-bit Windows DLL, cross-built with mingw-w64: its export table, the
# whole test suite under wine (with the Explorer thumbnail handler registered
# by regsvr32 and created through COM), the host program, real sound through wine's
# ALSA driver, and GDI parity between our own platform layer and wine's.
# Then vornfilm.exe beside it, against the Linux program (whose packages the
# program stage declares): the same info, exports, films and errors, and its
# player window on a virtual display with its sound.
APT_PACKAGES=(cmake make g++ libasound2-dev googletest g++-mingw-w64-i686-posix wine wine32:i386
  libcli11-dev nlohmann-json3-dev xvfb imagemagick)

# A wine prefix of our own in a temporary folder: no display, no sound card,
# no prompts. Sound goes to ALSA's null device unless a test says otherwise.
windows_start_wine() {
  WINDOWS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vornfilm-wine.XXXXXX")
  export WINEPREFIX=$WINDOWS_TMP/prefix WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winepulse.drv=d"
  export ALSA_CONFIG_PATH=$WINDOWS_TMP/alsa.conf
  printf 'pcm.!default { type null }\n' > "$ALSA_CONFIG_PATH"
  unset DISPLAY WAYLAND_DISPLAY
  log "windows: starting wine in $WINEPREFIX"
  # One persistent server, and wine's own services started here: started by
  # a test instead, they would hold its output open and stall ctest.
  mkdir -p "$WINEPREFIX"
  wineserver -p < /dev/null > /dev/null 2>&1
  wineboot -i < /dev/null > "$WINDOWS_TMP/wineboot.log" 2>&1 || { cat "$WINDOWS_TMP/wineboot.log"; return 1; }
  wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f < /dev/null > /dev/null 2>&1
}

windows_stop_wine() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2> /dev/null || true
    wineserver -w 2> /dev/null || true
    windows_remove_server_folder "$WINEPREFIX"
  fi
  [ -n "${WINDOWS_TMP:-}" ] && rm -rf "$WINDOWS_TMP"
}

# Once its server has stopped, the folder wine made in /tmp for that
# server's socket: server-DEVICE-INODE (of the prefix, in hex) inside a
# wine-XXXXXX folder of its own, which wine leaves behind.
windows_remove_server_folder() { # prefix
  local name dir
  name=$(stat -c 'server-%d-%i' "$1" 2> /dev/null) || return 0
  name=$(printf 'server-%x-%x' $(echo "${name#server-}" | tr '-' ' '))
  for dir in /tmp/wine-*/"$name"; do
    [ -d "$dir" ] || continue
    rm -rf -- "$dir"
    rmdir -- "${dir%/*}" 2> /dev/null || true
  done
}

# The DLL exports exactly the names of exports/vornfilm.sym, undecorated,
# and imports nothing but Windows' own DLLs.
windows_check_dll() { # dll
  local dll=$1 objdump=i686-w64-mingw32-objdump want got imports status=0
  want=$(grep -E '^[A-Za-z]' "$ROOT/exports/vornfilm.sym" | LC_ALL=C sort)
  got=$($objdump -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[/ {print $NF; next} t {exit}' |
    LC_ALL=C sort)
  if [ "$want" != "$got" ]; then
    echo "export table of $dll differs from exports/vornfilm.sym (< wanted, > exported):"
    diff <(echo "$want") <(echo "$got") || true
    status=1
  else
    echo "export table: the $(wc -l <<<"$got") names of exports/vornfilm.sym, undecorated, nothing else"
  fi
  $objdump -f "$dll" | grep -q 'file format pei-i386' || { echo "$dll is not a 32-bit x86 DLL"; status=1; }
  windows_only_system_imports "$dll" || status=1
  if [ $status -eq 0 ]; then report_counts 1 0; else report_counts 0 1; fi
  return $status
}

# Fails when a module imports a DLL that Windows itself lacks; extra names
# (vornfilm.dll beside the program) may be allowed.
windows_only_system_imports() { # module [extra-regex]
  local imports allowed='kernel32\.dll|gdi32\.dll|user32\.dll|winmm\.dll|msvcrt\.dll|api-ms-win-crt-.*\.dll'
  [ -n "${2:-}" ] && allowed+="|$2"
  imports=$(i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | LC_ALL=C sort -u)
  if grep -vxE "$allowed" <<<"$imports"; then
    echo "$1 needs DLLs beyond Windows' own (above)"
    return 1
  fi
}

# vornfilm.exe is a 32-bit console program with a version resource that
# needs vornfilm.dll and Windows' own DLLs (COM for the imaging component),
# nothing else.
windows_check_exe() { # exe
  local exe=$1 status=0 version
  i686-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-i386' || { echo "$exe is not a 32-bit x86 program"; status=1; }
  windows_only_system_imports "$exe" 'ole32\.dll|vornfilm\.dll' || status=1
  # Its version resource names the project's version (UTF-16 strings).
  version=$(sed -n 's/^project(vornfilm VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
  if ! strings -e l "$exe" | grep -A1 -x 'FileVersion' | grep -qx "$version"; then
    echo "$exe has no version resource giving $version"
    status=1
  fi
  if [ $status -eq 0 ]; then
    echo "vornfilm.exe: 32-bit, version $version, imports only vornfilm.dll and Windows' own DLLs"
    report_counts 1 0
  else
    report_counts 0 1
  fi
  return $status
}

# The install folder, and the ZIP that cpack makes from it once everything
# has built, hold the DLL, its import library and the header.
windows_check_package() { # build-dir everything-built
  local dir=$1 complete=$2 prefix listing want missing=0 zip
  prefix=$(mktemp -d)
  cmake --install "$dir" --prefix "$prefix" > /dev/null
  listing=$(cd "$prefix" && find . -type f)
  if [ "$complete" = yes ]; then
    (cd "$dir" && cpack -G ZIP > cpack.log 2>&1) || { cat "$dir/cpack.log"; missing=1; }
    zip=$(ls "$dir"/vornfilm-*-win32.zip 2> /dev/null || true)
    [ -n "$zip" ] && listing+=$'\n'$(cmake -E tar tf "$zip" | sed 's|^[^/]*/|zip/|')
  fi
  for want in bin/vornfilm.dll bin/vornfilm.exe bin/vornfilm_thumbnail.dll lib/vornfilm.lib lib/vornfilm.def include/vornfilm/vornfilm.h \
    README-windows.txt; do
    grep -q "^\./$want\$" <<<"$listing" || { echo "install folder lacks $want"; missing=1; }
    if [ "$complete" = yes ] && ! grep -q "^zip/$want\$" <<<"$listing"; then
      echo "the ZIP lacks $want"
      missing=1
    fi
  done
  rm -rf "$prefix"
  if [ $missing -eq 0 ]; then
    echo "package: the DLL, vornfilm.exe, the thumbnail handler, vornfilm.lib, the .def, the header and README-windows.txt in the install folder${zip:+ and $(basename "$zip")}"
    report_counts 1 0
  else
    report_counts 0 1
  fi
  return $missing
}

# The Explorer thumbnail handler is a 32-bit COM server that exports only
# COM's four entry points and needs vornfilm.dll and Windows' own DLLs.
windows_check_thumbnail_dll() { # dll
  local dll=$1 status=0 got
  i686-w64-mingw32-objdump -f "$dll" | grep -q 'file format pei-i386' || { echo "$dll is not a 32-bit x86 DLL"; status=1; }
  got=$(i686-w64-mingw32-objdump -p "$dll" | awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next} t && /^\t\[/ {print $NF; next} t {exit}' |
    LC_ALL=C sort | tr '\n' ' ')
  if [ "$got" != "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ]; then
    echo "$dll exports '$got', not COM's four entry points"
    status=1
  fi
  windows_only_system_imports "$dll" 'advapi32\.dll|shell32\.dll|ole32\.dll|vornfilm\.dll' || status=1
  if [ $status -eq 0 ]; then
    echo "vornfilm_thumbnail.dll: 32-bit, COM's four entry points, imports only vornfilm.dll and Windows' own DLLs"
    report_counts 1 0
  else
    report_counts 0 1
  fi
  return $status
}

# One drawing program, built natively on our GDI and for Windows on wine's:
# both write their bitmaps, and the comparison names every case that differs.
windows_parity() { # windows-build-dir native-build-dir
  local win=$1 native=$2 out=$WINDOWS_TMP/parity
  mkdir -p "$out/native" "$out/wine"
  "$native/bin/gdi_parity_draw" "$out/native" || return 1
  wine "$win/bin/gdi_parity_draw.exe" "$(winepath -w "$out/wine")" || return 1
  "$native/bin/gdi_parity_compare" "$out/native" "$out/wine" "$ROOT/tests/windows/gdi_parity_known.txt" "$VORNFILM_COUNTS"
}

stage_main() {
  local dir=$BUILD_ROOT/windows native=$BUILD_ROOT/windows-parity-native status=0
  cmake -S "$ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TOOLS=ON > /dev/null
  # Everything that builds is tested; a program that does not build fails
  # as a test of its own below. The build's own output goes to a log.
  log "windows: cross-building the DLL and the test suite (log: $dir/build.log)"
  if ! cmake --build "$dir" -j "$JOBS" -- -k > "$dir/build.log" 2>&1; then
    status=1
    grep -E '(fatal )?error:|undefined reference|cannot export' "$dir/build.log" | sort -u | head -n 40
    log "windows: some targets did not build (above)"
  fi
  # The native half of the parity test (our own GDI), and the Linux program
  # with the tests that run it beside vornfilm.exe.
  cmake -S "$ROOT" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNFILM_WERROR=ON -DVORNFILM_TOOLS=ON \
    -DVORNFILM_WINDOWS_PROGRAM="$dir/bin/vornfilm.exe" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$native/bin" > /dev/null
  local parity=yes program=yes
  cmake --build "$native" -j "$JOBS" --target gdi_parity_draw gdi_parity_compare > "$native/build.log" 2>&1 ||
    { tail -n 40 "$native/build.log"; parity=no; }
  cmake --build "$native" -j "$JOBS" --target windows_program_test windows_play_test > "$native/program.log" 2>&1 ||
    { tail -n 40 "$native/program.log"; program=no; }

  if [ -f "$dir/bin/vornfilm.dll" ]; then
    windows_check_dll "$dir/bin/vornfilm.dll" || status=1
    windows_check_package "$dir" "$([ $status -eq 0 ] && echo yes || echo no)" || status=1
  else
    echo "vornfilm.dll was not built"
    report_counts 0 1
    status=1
  fi
  if [ -f "$dir/bin/vornfilm_thumbnail.dll" ]; then
    windows_check_thumbnail_dll "$dir/bin/vornfilm_thumbnail.dll" || status=1
  else
    echo "vornfilm_thumbnail.dll was not built"
    report_counts 0 1
    status=1
  fi
  if [ -f "$dir/bin/vornfilm.exe" ]; then
    windows_check_exe "$dir/bin/vornfilm.exe" || status=1
  else
    echo "vornfilm.exe was not built"
    report_counts 0 1
    status=1
  fi
  windows_start_wine
  trap windows_stop_wine EXIT # the stage runs in a subshell of its own
  run_ctest "$dir" || status=1
  log "windows: vornfilm.exe beside the Linux program"
  if [ $program = yes ] && [ -f "$dir/bin/vornfilm.exe" ]; then
    run_ctest "$native" -R '^windows_(program|play)_test_' || status=1
  else
    echo "vornfilm.exe or its tests did not build"
    report_counts 0 1
    status=1
  fi
  log "windows: GDI parity, our GDI against wine's"
  if [ $parity = yes ] && [ -f "$dir/bin/gdi_parity_draw.exe" ]; then
    windows_parity "$dir" "$native" || status=1
  else
    echo "the parity programs did not build"
    report_counts 0 1
    status=1
  fi
  return $status
}
