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

# The template with the 64-bit target (see its head).
list(PREPEND CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging/windows")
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
