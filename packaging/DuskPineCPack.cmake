# Packages of the installed layout: on Windows a zip of the deployed folder and an installer
# (NSIS, when makensis is there), on Linux a tarball.
set(CPACK_PACKAGE_NAME "DuskPineLauncher")
set(CPACK_PACKAGE_VENDOR "DuskPine")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "DuskPine Launcher")
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  find_program(DUSKPINE_MAKENSIS makensis)
  if(DUSKPINE_MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS)
  endif()
  set(CPACK_PACKAGE_FILE_NAME "DuskPineLauncher-${PROJECT_VERSION}-windows-x64")
  # The installer: per user, no administrator rights, from packaging/windows/NSIS.template.in.
  list(APPEND CMAKE_MODULE_PATH "${DUSKPINE_PACKAGING_DIR}/windows")
  set(CPACK_NSIS_MUI_ICON "${DUSKPINE_PACKAGING_DIR}/icons/duskpine-launcher.ico")
  set(CPACK_NSIS_MUI_UNIICON "${DUSKPINE_PACKAGING_DIR}/icons/duskpine-launcher.ico")
  set(CPACK_NSIS_PACKAGE_NAME "DuskPine Launcher")
  set(CPACK_NSIS_DISPLAY_NAME "DuskPine Launcher")
  set(CPACK_NSIS_UNINSTALL_NAME "Uninstall")
  # The installer's own name, DuskPineLauncher-<version>-setup.exe, is set per generator.
  configure_file("${DUSKPINE_PACKAGING_DIR}/windows/CPackOptions.cmake.in"
                 "${PROJECT_BINARY_DIR}/DuskPineCPackOptions.cmake" @ONLY)
  set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/DuskPineCPackOptions.cmake")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "duskpine-launcher-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()
# The zip unpacks into one folder named like the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
