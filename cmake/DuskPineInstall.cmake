# Release layout of the launcher, included at the end of src/CMakeLists.txt (the GUI build only).
#   Windows: DuskPineLauncher.exe with its icon and version resource, the No-Steam copy beside it,
#            Qt deployed by windeployqt and the compiler's runtime, packed by CPack into a zip.
#   Linux:   duskpine-launcher, the duskpine-launcher-nosteam link, the icon, one .desktop entry
#            per edition and the AppStream metainfo, in the usual places.

set(DUSKPINE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(DUSKPINE_APP_ID "com.duskpine.Launcher")
set(DUSKPINE_RELEASE_DATE "2026-12-20" CACHE STRING "Date of this version's release (YYYY-MM-DD)")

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

  # The C++ runtime DLLs that MSVC's programs need, beside the executables.
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
  include(InstallRequiredSystemLibraries)

  # Qt's DLLs and plugins: windeployqt, from the Qt that the build found.
  if(TARGET Qt6::windeployqt)
    get_target_property(DUSKPINE_WINDEPLOYQT Qt6::windeployqt IMPORTED_LOCATION)
  endif()
  if(NOT DUSKPINE_WINDEPLOYQT AND TARGET Qt6::qmake)
    get_target_property(duskpine_qmake Qt6::qmake IMPORTED_LOCATION)
    get_filename_component(duskpine_qt_bin "${duskpine_qmake}" DIRECTORY)
    find_program(DUSKPINE_WINDEPLOYQT windeployqt HINTS "${duskpine_qt_bin}" NO_CACHE)
  endif()
  if(DUSKPINE_WINDEPLOYQT AND MSVC)
    install(CODE "
      set(duskpine_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
      execute_process(
        COMMAND \"${DUSKPINE_WINDEPLOYQT}\" --release --dir \"\${duskpine_root}\"
                \"\${duskpine_root}/DuskPineLauncher.exe\"
        RESULT_VARIABLE duskpine_deployed)
      if(NOT duskpine_deployed EQUAL 0)
        message(FATAL_ERROR \"windeployqt failed: \${duskpine_deployed}\")
      endif()")
  elseif(MSVC)
    message(WARNING "windeployqt was not found: the installed folder will lack Qt's DLLs")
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
  install(FILES "${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.desktop"
                "${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.NoSteam.desktop"
          DESTINATION "${duskpine_share}/applications")
  configure_file("${DUSKPINE_PACKAGING_DIR}/linux/${DUSKPINE_APP_ID}.metainfo.xml.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/${DUSKPINE_APP_ID}.metainfo.xml" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${DUSKPINE_APP_ID}.metainfo.xml"
          DESTINATION "${duskpine_share}/metainfo")
endif()

include("${DUSKPINE_PACKAGING_DIR}/DuskPineCPack.cmake")
