# Release layout of the launcher, included at the end of src/CMakeLists.txt (the GUI build only).
#   Windows: DuskPineLauncher.exe with its icon and version resource, the No-Steam copy beside it,
#            Qt's DLLs and plugins and the compiler's runtime, packed by CPack into a zip and
#            an installer.
#   Linux:   duskpine-launcher, the duskpine-launcher-nosteam link, the program and network
#            modules, the icon (SVG, PNGs 16-256), one .desktop entry
#            per edition and the AppStream metainfo, in the usual places.

set(DUSKPINE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(DUSKPINE_APP_ID "com.duskpine.Launcher")
set(DUSKPINE_RELEASE_DATE "2026-12-20" CACHE STRING "Date of this version's release (YYYY-MM-DD)")

# Qt's own texts in Brazilian Portuguese (standard buttons, the file dialog, network errors):
# Debian's qt6-translations-l10n on the build machine (the same Qt version), or the Qt
# installation's own translations folder. The program looks for them in "translations" beside
# itself before Qt's folder, so the build folder gets a copy too.
find_file(DUSKPINE_QTBASE_TRANSLATION qtbase_pt_BR.qm
  HINTS "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}" "${QT_HOST_PATH}/share/qt6/translations"
        /usr/share/qt6/translations
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT DUSKPINE_QTBASE_TRANSLATION)
  message(FATAL_ERROR "qtbase_pt_BR.qm was not found: install qt6-translations-l10n "
                      "(scripts/install-deps.sh) or Qt's translations")
endif()
set(DUSKPINE_TRANSLATIONS_DIR "${PROJECT_BINARY_DIR}/translations")
configure_file("${DUSKPINE_QTBASE_TRANSLATION}" "${DUSKPINE_TRANSLATIONS_DIR}/qtbase_pt_BR.qm"
               COPYONLY)

if(WIN32)
  enable_language(RC)
  set(DUSKPINE_ICON_FILE "${DUSKPINE_PACKAGING_DIR}/icons/duskpine-launcher.ico")
  configure_file("${DUSKPINE_PACKAGING_DIR}/windows/DuskPineLauncher.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/DuskPineLauncher.rc" @ONLY)
  target_sources(duskpine-launcher PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/DuskPineLauncher.rc")
  set_target_properties(duskpine-launcher PROPERTIES OUTPUT_NAME DuskPineLauncher)

  # The No-Steam edition is the same program under a name that contains "NoSteam".
  set(DUSKPINE_NOSTEAM_EXE "$<TARGET_FILE_DIR:duskpine-launcher>/DuskPineLauncher-NoSteam.exe")
  add_custom_command(TARGET duskpine-launcher POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "$<TARGET_FILE:duskpine-launcher>"
            "${DUSKPINE_NOSTEAM_EXE}")

  install(TARGETS duskpine-launcher RUNTIME DESTINATION .)
  install(FILES "${DUSKPINE_NOSTEAM_EXE}" DESTINATION .)

  # What the program needs beside it, as an explicit list rather than whole folders: the DLLs
  # that the executables and plugins import (the release check reads the imports and compares),
  # the Windows platform plugin (without it the program can't open a window) and the Schannel
  # TLS backend (without it every fetch fails). No style plugin: the program draws with Fusion,
  # which is part of Qt6Widgets. The same list serves MSVC's Qt and the mingw-w64 one.
  set(duskpine_qt_modules Core Gui Widgets Network)
  find_package(Qt6 REQUIRED COMPONENTS ${duskpine_qt_modules})
  foreach(duskpine_qt_module ${duskpine_qt_modules})
    install(FILES "$<TARGET_FILE:Qt6::${duskpine_qt_module}>" DESTINATION .)
  endforeach()
  install(FILES "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>" DESTINATION platforms)
  install(FILES "$<TARGET_FILE:Qt6::QSchannelBackendPlugin>" DESTINATION tls)
  install(FILES "${DUSKPINE_TRANSLATIONS_DIR}/qtbase_pt_BR.qm" DESTINATION translations)

  # The licences of what ships beside the launcher, and where Qt's source is to be had.
  set(duskpine_licenses "${PROJECT_BINARY_DIR}/licenses")
  set(DUSKPINE_QT_VERSION "${Qt6_VERSION}")
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" libqt6core6
                  OUTPUT_VARIABLE DUSKPINE_QT_DEBIAN_VERSION ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT DUSKPINE_QT_DEBIAN_VERSION)
    set(DUSKPINE_QT_DEBIAN_VERSION "${Qt6_VERSION}")
  endif()
  configure_file("${DUSKPINE_PACKAGING_DIR}/licenses/README.txt.in"
                 "${duskpine_licenses}/README.txt" @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${duskpine_licenses}/README.txt" DESTINATION licenses)
  install(FILES "${DUSKPINE_PACKAGING_DIR}/licenses/LGPL-3.0.txt"
                "${DUSKPINE_PACKAGING_DIR}/licenses/GPL-3.0.txt" DESTINATION licenses/Qt)
  # Debian's copyright files list every author and licence of the source these were built from
  # (Qt's bundled libraries too); the lines that name download sites are left out.
  function(duskpine_copyright_file from to)
    if(NOT EXISTS "${from}")
      message(FATAL_ERROR "${from} is missing: the licence notices can't be shipped")
    endif()
    file(READ "${from}" text)
    string(REGEX REPLACE "\nSource: [^\n]*" "" text "${text}")
    file(WRITE "${duskpine_licenses}/${to}" "${text}")
    get_filename_component(folder "${to}" DIRECTORY)
    install(FILES "${duskpine_licenses}/${to}" DESTINATION "licenses/${folder}")
  endfunction()
  if(NOT MSVC)
    duskpine_copyright_file(/usr/share/doc/libqt6core6/copyright Qt/copyright.txt)
    duskpine_copyright_file(/usr/share/doc/gcc-mingw-w64-base/copyright
                            MinGW-runtime/gcc-copyright.txt)
    duskpine_copyright_file(/usr/share/doc/mingw-w64-common/copyright
                            MinGW-runtime/mingw-w64-copyright.txt)
  elseif(EXISTS "${QT6_INSTALL_PREFIX}/../../Licenses")
    # Qt's online installer keeps its licence texts beside the Qt versions.
    install(DIRECTORY "${QT6_INSTALL_PREFIX}/../../Licenses/" DESTINATION licenses/Qt)
  endif()

  if(MSVC)
    # The C++ runtime DLLs that MSVC's programs need, beside the executables.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
    include(InstallRequiredSystemLibraries)
  else()
    # The launcher links mingw-w64's runtime statically, Qt's DLLs don't: its three DLLs go
    # beside them, stripped of their symbol tables as Qt's are.
    set(duskpine_runtime_dir "${PROJECT_BINARY_DIR}/mingw-runtime")
    set(duskpine_runtime_files "")
    foreach(duskpine_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${duskpine_dll}
                      OUTPUT_VARIABLE duskpine_dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${duskpine_dll_path}" OR NOT EXISTS "${duskpine_dll_path}")
        message(FATAL_ERROR "The compiler's ${duskpine_dll} was not found")
      endif()
      add_custom_command(OUTPUT "${duskpine_runtime_dir}/${duskpine_dll}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${duskpine_runtime_dir}"
        COMMAND "${CMAKE_STRIP}" --strip-unneeded -o "${duskpine_runtime_dir}/${duskpine_dll}"
                "${duskpine_dll_path}"
        DEPENDS "${duskpine_dll_path}" VERBATIM)
      list(APPEND duskpine_runtime_files "${duskpine_runtime_dir}/${duskpine_dll}")
    endforeach()
    add_custom_target(duskpine_mingw_runtime ALL DEPENDS ${duskpine_runtime_files})
    install(FILES ${duskpine_runtime_files} DESTINATION .)
  endif()
else()
  include(GNUInstallDirs)
  install(TARGETS duskpine-launcher RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  # The build folder's link ("duskpine-launcher-nosteam" -> "duskpine-launcher") installs as a
  # link, so both editions stay one program.
  install(FILES "$<TARGET_FILE_DIR:duskpine-launcher>/duskpine-launcher-nosteam"
          DESTINATION "${CMAKE_INSTALL_BINDIR}")

  set(duskpine_share "${CMAKE_INSTALL_DATADIR}")
  install(FILES "${DUSKPINE_PACKAGING_DIR}/icons/${DUSKPINE_APP_ID}.svg"
          DESTINATION "${duskpine_share}/icons/hicolor/scalable/apps")
  install(FILES "${DUSKPINE_PACKAGING_DIR}/icons/${DUSKPINE_APP_ID}.png"
          DESTINATION "${duskpine_share}/icons/hicolor/256x256/apps")
  foreach(duskpine_icon_size 16 24 32 48 64 128)
    install(FILES "${DUSKPINE_PACKAGING_DIR}/icons/hicolor/${DUSKPINE_APP_ID}-${duskpine_icon_size}.png"
            DESTINATION "${duskpine_share}/icons/hicolor/${duskpine_icon_size}x${duskpine_icon_size}/apps"
            RENAME "${DUSKPINE_APP_ID}.png")
  endforeach()
  install(FILES "${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.desktop"
                "${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.NoSteam.desktop"
          DESTINATION "${duskpine_share}/applications")
  configure_file("${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.metainfo.xml.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${DUSKPINE_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${DUSKPINE_APP_ID}.metainfo.xml"
          DESTINATION "${duskpine_share}/metainfo")
endif()

include("${DUSKPINE_PACKAGING_DIR}/DuskPineCPack.cmake")
