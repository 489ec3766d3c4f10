# The Windows packages (`make windows`): a zip to unpack anywhere and a 64-bit NSIS installer,
# both holding bin/orvane.exe (the window) and bin/orvane-cli.exe (each static: no DLL beside
# them), a readme, the licence, the notices of the libraries built into them and the examples the
# README uses. The texts get Windows line ends. The installer installs for every user (with
# administrator rights) or for the one user running it (without: into that user's program
# folder). Included by cmake/packaging.cmake for WIN32 builds, before CPack.
set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_FILE_NAME "orvane-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Orvane")
# The uninstall entry: HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Orvane")

# A text file as Windows' own editors expect it: CR LF line ends.
function(orvane_windows_text source destination)
  file(READ "${source}" _text)
  string(REPLACE "\r\n" "\n" _text "${_text}")
  string(REPLACE "\n" "\r\n" _text "${_text}")
  string(CONFIGURE "${_text}" _text @ONLY)
  file(WRITE "${destination}" "${_text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
set(_orvane_texts "${PROJECT_BINARY_DIR}/packaging/windows/texts")
orvane_windows_text("${PROJECT_SOURCE_DIR}/LICENSE" "${_orvane_texts}/LICENSE.txt")
orvane_windows_text("${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in"
                    "${_orvane_texts}/README.txt")
orvane_windows_text("${PROJECT_SOURCE_DIR}/packaging/THIRD-PARTY-NOTICES.txt"
                    "${_orvane_texts}/THIRD-PARTY-NOTICES.txt")
install(FILES "${_orvane_texts}/LICENSE.txt" "${_orvane_texts}/README.txt"
              "${_orvane_texts}/THIRD-PARTY-NOTICES.txt" DESTINATION .)
install(FILES "${PROJECT_SOURCE_DIR}/examples/basic.cfg" "${PROJECT_SOURCE_DIR}/examples/broken.cfg"
              "${PROJECT_SOURCE_DIR}/examples/emulator.json"
              "${PROJECT_SOURCE_DIR}/examples/station.json"
              "${PROJECT_SOURCE_DIR}/examples/gone.json"
        DESTINATION examples)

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

# Replaces `old` by `new` in the template; stops configuring when a CMake update moved `old`.
function(orvane_nsis_patch old new why)
  string(FIND "${_orvane_nsis_text}" "${old}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${_orvane_nsis_template} no longer holds \"${old}\", which "
                        "cmake/windows-packaging.cmake changes so that ${why}: find the new place")
  endif()
  string(REPLACE "${old}" "${new}" _text "${_orvane_nsis_text}")
  set(_orvane_nsis_text "${_text}" PARENT_SCOPE)
endfunction()
# Administrators are asked for their rights and install for every user; a user without them
# installs for himself, without being asked for rights he does not have.
orvane_nsis_patch("RequestExecutionLevel admin" "RequestExecutionLevel highest"
                  "a user without administrator rights can install")
# Installed for one user: into that user's own program folder, not his documents.
orvane_nsis_patch("StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                  "StrCpy $INSTDIR \"$LOCALAPPDATA\\Programs\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                  "a per-user install goes to the user's program folder")
# /CurrentUser: an administrator may install for himself too.
orvane_nsis_patch("  done:\n  StrCmp $SV_ALLUSERS \"AllUsers\" 0 +3"
                  "  done:\n  ClearErrors\n  \${GetOptions} $CMDLINE \"/CurrentUser\" $R9\n  IfErrors +3 0\n    SetShellVarContext current\n    StrCpy $SV_ALLUSERS \"JustMe\"\n  StrCmp $SV_ALLUSERS \"AllUsers\" 0 +3"
                  "/CurrentUser installs for the user running it")
# The uninstaller of a per-user install removes that user's entries, whoever runs it.
orvane_nsis_patch("    ;Get installation folder from registry if available\n\n  done:\n\nFunctionEnd"
                  "    ;Get installation folder from registry if available\n\n  done:\n  ReadRegStr $R9 HKCU \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" \"UninstallString\"\n  StrCmp $R9 \"\" +2 0\n    SetShellVarContext current\n\nFunctionEnd"
                  "a per-user install is uninstalled from the user's registry")
# The Start menu: the window ("Orvane", CPACK_PACKAGE_EXECUTABLES below), a prompt in the
# program's folder and the readme, beside the uninstaller.
orvane_nsis_patch("@CPACK_NSIS_CREATE_ICONS_EXTRA@\n"
                  "  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Orvane command prompt.lnk\" \"$SYSDIR\\cmd.exe\" '/k \"cd /d \"$INSTDIR\\bin\" && orvane-cli --help\"' \"$INSTDIR\\bin\\orvane-cli.exe\"\n  CreateShortCut \"$SMPROGRAMS\\$STARTMENU_FOLDER\\Read me.lnk\" \"$INSTDIR\\README.txt\"\n@CPACK_NSIS_CREATE_ICONS_EXTRA@\n"
                  "the Start menu offers a prompt and the readme")
orvane_nsis_patch("@CPACK_NSIS_DELETE_ICONS_EXTRA@\n"
                  "  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Orvane command prompt.lnk\"\n  Delete \"$SMPROGRAMS\\$MUI_TEMP\\Read me.lnk\"\n@CPACK_NSIS_DELETE_ICONS_EXTRA@\n"
                  "the uninstaller removes those entries")
orvane_nsis_patch("!include \"MUI.nsh\""
                  "!include \"MUI.nsh\"\n  !include \"FileFunc.nsh\""
                  "the installer can read its command line")
# An earlier per-user install is replaced as a machine-wide one is.
orvane_nsis_patch("  ReadRegStr $0 HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" \"UninstallString\"\n  StrCmp $0 \"\" inst"
                  "  ReadRegStr $0 HKCU \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" \"UninstallString\"\n  StrCmp $0 \"\" 0 +2\n  ReadRegStr $0 HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\@CPACK_PACKAGE_INSTALL_REGISTRY_KEY@\" \"UninstallString\"\n  StrCmp $0 \"\" inst"
                  "a per-user install is found again")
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
# The window in the Start menu, with its own icon; the uninstall entry shows that icon too.
set(CPACK_PACKAGE_EXECUTABLES "orvane" "Orvane")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\orvane.exe")
set(CPACK_NSIS_CONTACT "orvane@example.org")
set(CPACK_NSIS_URL_INFO_ABOUT "https://orvane.example.org")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# An older Orvane is removed first (asked interactively; silent installs replace it).
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

