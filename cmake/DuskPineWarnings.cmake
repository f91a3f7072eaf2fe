# Strict warnings and Qt defines for the project's own targets only; third-party headers are
# included as system headers and stay out of it.
# Warnings are errors in the project's presets and CI; a plain configure (a packager's, with a
# newer compiler that warns about something new) still builds.
option(DUSKPINE_WARNINGS_AS_ERRORS "Treat the project's own warnings as errors" OFF)
add_library(duskpine_warnings INTERFACE)
if(MSVC)
  target_compile_options(duskpine_warnings INTERFACE /W4 /permissive- /utf-8)
  if(DUSKPINE_WARNINGS_AS_ERRORS)
    target_compile_options(duskpine_warnings INTERFACE /WX)
  endif()
else()
  if(DUSKPINE_WARNINGS_AS_ERRORS)
    target_compile_options(duskpine_warnings INTERFACE -Werror)
  endif()
  target_compile_options(duskpine_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
endif()
target_compile_definitions(duskpine_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING
  QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER QT_NO_KEYWORDS)
if(WIN32)
  target_compile_definitions(duskpine_warnings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
