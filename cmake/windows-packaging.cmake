# The Windows packages (`make windows`): a zip to unpack anywhere and a 64-bit NSIS installer,
# both holding bin/orvane-cli.exe (static: no DLL beside it), the licence and the example
# scripts. Included by cmake/packaging.cmake for WIN32 builds, before CPack.
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME "orvane-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvane")
# The uninstall entry: HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Orvane")

install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION . RENAME LICENSE.txt)
install(FILES "${PROJECT_SOURCE_DIR}/examples/basic.cfg" DESTINATION examples)

# The installer must be a 64-bit program: CMake's own NSIS template builds a 32-bit one, which a
# 64-bit-only Windows (and wine64) cannot run, and whose registry and program-folder views would
# be the 32-bit ones. The template used is CMake's with a "Target amd64-unicode" line after its
# first line, made here and put on CPACK_MODULE_PATH. Should a CMake release change that line,
# configuration stops rather than building a 32-bit installer unnoticed.
set(_orvane_nsis_template "")
foreach(_candidate "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in"
                   "${CMAKE_ROOT}/Modules/NSIS.template.in")
  if(EXISTS "${_candidate}")
    set(_orvane_nsis_template "${_candidate}")
    break()
  endif()
endforeach()
if(NOT _orvane_nsis_template)
  message(FATAL_ERROR "CMake's NSIS template is not under ${CMAKE_ROOT}/Modules: "
                      "cmake/windows-packaging.cmake must learn where this CMake keeps it")
endif()
file(READ "${_orvane_nsis_template}" _orvane_nsis_text)
set(_orvane_nsis_anchor "; CPack install script designed for a nmake build")
string(FIND "${_orvane_nsis_text}" "${_orvane_nsis_anchor}\n" _orvane_nsis_at)
if(_orvane_nsis_at EQUAL -1)
  message(FATAL_ERROR "${_orvane_nsis_template} no longer has the line \"${_orvane_nsis_anchor}\", "
                      "after which cmake/windows-packaging.cmake puts the 64-bit target: find "
                      "the new place")
endif()
string(REPLACE "${_orvane_nsis_anchor}\n" "${_orvane_nsis_anchor}\n\n  Target amd64-unicode\n"
       _orvane_nsis_text "${_orvane_nsis_text}")
set(_orvane_nsis_dir "${PROJECT_BINARY_DIR}/packaging/windows")
file(WRITE "${_orvane_nsis_dir}/NSIS.template.in" "${_orvane_nsis_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_orvane_nsis_template}")
list(PREPEND CPACK_MODULE_PATH "${_orvane_nsis_dir}")
# A 64-bit program goes to the 64-bit program folder.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Orvane ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "Orvane ${PROJECT_VERSION}")
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/res/icons/orvane.ico")
set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/res/icons/orvane.ico")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\orvane-cli.exe")
set(CPACK_NSIS_CONTACT "orvane@example.org")
set(CPACK_NSIS_URL_INFO_ABOUT "https://orvane.example.org")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# An older Orvane is removed first (asked interactively; silent installs replace it).
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
