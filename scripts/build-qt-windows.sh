#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows with mingw-w64, from Debian's own qt6-base source package
# (the same version as the host's Qt, whose moc, rcc and uic serve as the host tools), and keeps
# it in a cache outside the build tree that every later build and test run reuses:
#   scripts/build-qt-windows.sh            # builds the cache when it is missing, prints its path
#   scripts/build-qt-windows.sh --path     # only prints where the cache lives
# The source comes through apt-get with a sources list and state folders of this script's own,
# so the machine's apt configuration is left as it was. The build happens in a temporary folder
# beside the cache and is renamed into place only when it is complete, with a stamp file inside:
# a cache folder without its stamp, or made with other options, is never used.
set -euo pipefail

qt_version=6.4.2
mingw=x86_64-w64-mingw32
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/duskpine"
prefix="$cache_root/qt-$qt_version-mingw64"
stamp="$prefix/duskpine-qt.stamp"
recipe_file="$prefix/duskpine-qt.recipe"

# What is built, and how. A cache made with other options is built again.
# Debian's source drops the Wintab headers that the Windows platform plugin's tablet support
# includes, so tablet events are switched off (pen input still arrives as mouse input). Debian's
# cross patch turns androiddeployqt on for every cross build; it has no use for Windows.
qt_options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_SYSTEM_PROCESSOR=x86_64
  -DCMAKE_C_COMPILER="$mingw-gcc-posix"
  -DCMAKE_CXX_COMPILER="$mingw-g++-posix"
  -DCMAKE_RC_COMPILER="$mingw-windres"
  -DCMAKE_FIND_ROOT_PATH="/usr/$mingw"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_pkg_config=OFF
  -DFEATURE_androiddeployqt=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_dbus=OFF
  -DINPUT_opengl=no
  -DFEATURE_opengl=OFF
  -DFEATURE_vulkan=OFF
  # Qt 6.4's Windows plugin wants the DirectWrite 3 font database, which QtGui builds only with
  # Direct2D; that font engine is an opt-in one, the default one (GDI) stays.
  -DFEATURE_direct2d=OFF
  -DFEATURE_directwrite3=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF
  -DINPUT_openssl=no
  -DFEATURE_openssl=OFF
  -DFEATURE_schannel=ON
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
  # What the launcher and its tests use, and no more: the build is the first run's longest stage.
  # -Os for all of Qt (Core and Gui would get -O3): faster to compile and smaller DLLs.
  -DFEATURE_optimize_size=ON
  # Images: the icons are PNGs in the resources (built into Gui); BMP stays for the clipboard and
  # XPM for drag and drop, which needs it. No image format plugins, so no bundled libjpeg.
  -DFEATURE_gif=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_imageformat_ppm=OFF
  -DFEATURE_imageformat_xbm=OFF
  -DFEATURE_movie=OFF
  -DFEATURE_picture=OFF
  -DFEATURE_raster_fp=OFF
  # Documents: texts are plain or Qt's own HTML subset; no PDF, Markdown, ODF or undo stacks.
  -DFEATURE_pdf=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_undocommand=OFF
  -DFEATURE_tuiotouch=OFF
  # Widgets: the window draws with Fusion (part of Qt6Widgets) and no style sheets; the file
  # dialog, message boxes, menus, combo boxes, tool tips, the table widget (the player panel),
  # the tray icon (notifications) and the accessibility bridge stay.
  -DFEATURE_style_windowsvista=OFF
  -DFEATURE_style_windows=OFF
  -DFEATURE_graphicsview=OFF
  -DFEATURE_mdiarea=OFF
  -DFEATURE_dockwidget=OFF
  -DFEATURE_statusbar=OFF
  -DFEATURE_calendarwidget=OFF
  -DFEATURE_dial=OFF
  -DFEATURE_lcdnumber=OFF
  -DFEATURE_fontcombobox=OFF
  -DFEATURE_fontdialog=OFF
  -DFEATURE_colordialog=OFF
  -DFEATURE_wizard=OFF
  -DFEATURE_inputdialog=OFF
  -DFEATURE_errormessage=OFF
  -DFEATURE_progressdialog=OFF
  -DFEATURE_keysequenceedit=OFF
  -DFEATURE_splashscreen=OFF
  -DFEATURE_commandlinkbutton=OFF
  -DFEATURE_toolbox=OFF
  -DFEATURE_columnview=OFF
  -DFEATURE_datawidgetmapper=OFF
  -DFEATURE_treewidget=OFF
  -DFEATURE_listwidget=OFF
  -DFEATURE_textbrowser=OFF
  -DFEATURE_syntaxhighlighter=OFF
  -DFEATURE_scroller=OFF
  # Network: HTTP(S) with HTTP/2 and proxies, UDP, local sockets stay; no disk cache, DNS
  # record lookups, DTLS or OCSP stapling.
  -DFEATURE_networkdiskcache=OFF
  -DFEATURE_dnslookup=OFF
  -DFEATURE_dtls=OFF
  -DFEATURE_ocsp=OFF
  # Core: the Gregorian calendar is the only one the launcher's dates use.
  -DFEATURE_hijricalendar=OFF
  -DFEATURE_jalalicalendar=OFF
  -DFEATURE_islamiccivilcalendar=OFF
  # Item models that no view here uses (the file dialog's sort-filter proxy stays).
  -DFEATURE_concatenatetablesproxymodel=OFF
  -DFEATURE_transposeproxymodel=OFF
)
# What the launcher and its tests need; configure must not have dropped any of them.
required_features=(
  schannel ssl http networkproxy udpsocket localserver widgets testlib network gui
  concurrent accessibility style_fusion png imageformat_png freetype harfbuzz translation
  texthtmlparser draganddrop clipboard shortcut filedialog messagebox combobox menu tooltip
  scrollarea lineedit completer systemtrayicon tablewidget
)
# Changes to the source's build files before configure, named in the recipe too.
source_edits=("no HarfBuzz subsetter")
recipe=$(printf '%s\n' "qt6-base $qt_version for $mingw" "${source_edits[@]}" "${qt_options[@]}")
cache_is_whole() { [[ -f "$stamp" && -f "$recipe_file" && "$(cat "$recipe_file")" == "$recipe" ]]; }

if [[ "${1:-}" == "--path" ]]; then
  echo "$prefix"
  exit 0
fi
if cache_is_whole; then
  echo "$prefix"
  exit 0
fi

log() { echo "build-qt-windows: $*" >&2; }
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh windows >&2

# The host's Qt must be the same version: its tools and its CMake files serve the cross build.
host_source_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
if [[ "$host_source_version" != "$qt_version"+* ]]; then
  log "the host's Qt is $host_source_version, this script builds $qt_version"
  exit 1
fi

mkdir -p "$cache_root"
# One build at a time per machine; a second caller waits and then finds the finished cache.
exec 8>"$cache_root/qt-$qt_version-mingw64.lock"
flock 8
if cache_is_whole; then
  echo "$prefix"
  exit 0
fi
# A folder without a stamp is what an interrupted rename or a hand-made copy left, and one with
# another recipe was made by an older version of this script: neither is used.
rm -rf "$prefix"

work=$(mktemp -d "$cache_root/.qt-$qt_version-mingw64.XXXXXX")
# DUSKPINE_QT_KEEP_WORK=1 keeps the temporary folder of a failed build for a look inside.
trap 'status=$?; if [[ $status -ne 0 && "${DUSKPINE_QT_KEEP_WORK:-}" == 1 ]]; then log "kept $work"; else rm -rf "$work"; fi' EXIT
jobs=${DUSKPINE_QT_JOBS:-$(nproc)}
started=$(date +%s)
stage_started=$started
stage_times=()
stage_done() {
  local now
  now=$(date +%s)
  stage_times+=("$1 $((now - stage_started)) s")
  log "$1: $((now - stage_started)) s"
  stage_started=$now
}

# --- Source: Debian's qt6-base, through apt-get with a private sources list and lists folder.
# The mirrors are the ones this machine's apt already uses for bookworm.
debian_mirror() {
  # $1: the suite to look for. Reads one-line and deb822 sources; prints the first URI found.
  local suite=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] || continue
    awk -v suite="$suite" '$1 == "deb" || $1 == "deb-src" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$file" ]] || continue
    awk -v suite="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; hit = 0
        for (n = 1; n <= NF; n++) {
          if ($n ~ /^URIs:/) { split($n, f, /[ \t]+/); uri = f[2] }
          if ($n ~ /^Suites:/) { c = split($n, f, /[ \t]+/); for (k = 2; k <= c; k++) if (f[k] == suite) hit = 1 }
        }
        if (hit && uri != "") { print uri; exit } }' "$file"
  done
}
main_mirror=${DUSKPINE_DEBIAN_MIRROR:-$(debian_mirror bookworm | head -n 1)}
security_mirror=${DUSKPINE_DEBIAN_SECURITY_MIRROR:-$(debian_mirror bookworm-security | head -n 1)}
# No mirror is written here: without one in apt's configuration there is nothing to fetch from.
for suite_mirror in "bookworm:$main_mirror" "bookworm-security:$security_mirror"; do
  if [[ -z "${suite_mirror#*:}" ]]; then
    log "no apt source for ${suite_mirror%%:*} in /etc/apt/sources.list or /etc/apt/sources.list.d" \
      "(one-line .list or deb822 .sources); add one, or name a mirror in DUSKPINE_DEBIAN_MIRROR and" \
      "DUSKPINE_DEBIAN_SECURITY_MIRROR"
    exit 1
  fi
done
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

apt_dir="$work/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] $main_mirror bookworm main
deb-src [signed-by=$keyring] $main_mirror bookworm-updates main
deb-src [signed-by=$keyring] $security_mirror bookworm-security main
EOF
apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  # Everything is written to this script's own folder, by the user who runs it.
  -o "APT::Sandbox::User=$(id -un)"
)
log "getting qt6-base $host_source_version from $main_mirror"
apt-get "${apt_options[@]}" -q update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
(cd "$work" && apt-get "${apt_options[@]}" -q source --download-only "qt6-base=$host_source_version") \
  >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
# apt has checked the files against the signed Release and Sources indexes already.
(cd "$work" && dpkg-source --no-check -x "qt6-base_${host_source_version}.dsc" source) \
  >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
rm -f "$work"/qt6-base_*
# Qt's bundled HarfBuzz compiles HarfBuzz's font subsetter, which nothing in Qt calls: a static
# library's unused part, and about a fifth of its compile time.
sed -i '/src\/hb-subset[-a-z0-9]*\.cc/d' "$work/source/src/3rdparty/harfbuzz-ng/CMakeLists.txt"
stage_done "source"

# --- Configure.
cmake -S "$work/source" -B "$work/build" -G Ninja "${qt_options[@]}" >"$work/configure.log" 2>&1 \
  || { tail -n 60 "$work/configure.log" >&2; exit 1; }
# The features that matter must have come out as asked, not been dropped for a missing piece.
for feature in "${required_features[@]}"; do
  if ! grep -q "^QT_FEATURE_$feature:INTERNAL=ON" "$work/build/CMakeCache.txt"; then
    tail -n 80 "$work/configure.log" >&2
    log "Qt's configure left out the $feature feature"
    exit 1
  fi
done
stage_done "configure"

# --- Build and install into a staging folder; the install prefix inside is the final one.
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 \
  || { grep -E -A12 '^FAILED:' "$work/build.log" | grep -E '^FAILED:| error|Error' | head -n 40 >&2; exit 1; }
stage_done "build ($jobs jobs)"
DESTDIR="$work/stage" cmake --install "$work/build" >"$work/install.log" 2>&1 \
  || { tail -n 30 "$work/install.log" >&2; exit 1; }
stage_done "install"

staged="$work/stage$prefix"
# Qt's release build keeps symbol tables in its DLLs; a player's download needs none of them.
find "$staged" -name '*.dll' -exec "$mingw-strip" --strip-unneeded {} +
{
  echo "qt6-base $host_source_version for $mingw"
  echo "built $(date -u +%Y-%m-%dT%H:%M:%SZ) with $jobs jobs in $(($(date +%s) - started)) s"
  printf '%s\n' "${stage_times[@]}"
  printf '%s\n' "${qt_options[@]}"
} >"$staged/duskpine-qt.stamp"
echo "$recipe" >"$staged/duskpine-qt.recipe"
mv "$staged" "$prefix"
log "done in $(($(date +%s) - started)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
