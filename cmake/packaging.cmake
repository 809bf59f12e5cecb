# CPack set-up of the distributables.
#   Linux:   cpack -G DEB    sorvane5_<version>_<arch>.deb, installing under /usr
#   Windows: cpack -G ZIP    both programs and the README in one folder
#            cpack -G NSIS   an installer (makensis) with Start-menu and Send-to entries and
#                            an uninstaller; for all users when run with administrator rights,
#                            otherwise for the current user only
set(CPACK_PACKAGE_NAME sorvane5)
set(CPACK_PACKAGE_VENDOR "Sorvane５ developers")
set(CPACK_PACKAGE_CONTACT "Sorvane5 developers <${SORVANE_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "protect files in place with an 8-character password")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  # The version of the programs' version resource (resources/sorvane5.rc).
  set(SORVANE_PRODUCT_VERSION 5.2.0.4)
  set(CPACK_PACKAGE_VERSION ${SORVANE_PRODUCT_VERSION})
  set(CPACK_GENERATOR "ZIP;NSIS")
  set(CPACK_PACKAGE_FILE_NAME "sorvane5-${SORVANE_PRODUCT_VERSION}-win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "Sorvane５")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Sorvane5")
  set(CPACK_NSIS_PACKAGE_NAME "Sorvane５")
  set(CPACK_NSIS_DISPLAY_NAME "Sorvane５")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "Sorvane５.exe")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/icons/sorvane5.ico")
  set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/resources/icons/sorvane5.ico")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
  # Names with full-width characters need a Unicode installer; the installer's own version
  # resource carries the programs' version.
  set(CPACK_NSIS_DEFINES "
  Target amd64-unicode
  VIProductVersion ${SORVANE_PRODUCT_VERSION}
  VIAddVersionKey /LANG=0 ProductName 'Sorvane５'
  VIAddVersionKey /LANG=0 ProductVersion ${SORVANE_PRODUCT_VERSION}
  VIAddVersionKey /LANG=0 FileVersion ${SORVANE_PRODUCT_VERSION}
  VIAddVersionKey /LANG=0 FileDescription 'Sorvane５ Setup'
  VIAddVersionKey /LANG=0 LegalCopyright '(C) 2026 Sorvane５ developers'")
  # The Start-menu entry and the Send-to entry, through which Explorer hands a file or a
  # folder to the dialog as its first argument.
  set(CPACK_NSIS_CREATE_ICONS_EXTRA "
  CreateShortCut '$SMPROGRAMS\\\\$STARTMENU_FOLDER\\\\Sorvane５.lnk' '$INSTDIR\\\\Sorvane５.exe'
  CreateShortCut '$SENDTO\\\\Sorvane５.lnk' '$INSTDIR\\\\Sorvane５.exe'")
  set(CPACK_NSIS_DELETE_ICONS_EXTRA "
  Delete '$SMPROGRAMS\\\\$MUI_TEMP\\\\Sorvane５.lnk'
  Delete '$SENDTO\\\\Sorvane５.lnk'")
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX ${SORVANE_PACKAGE_PREFIX})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries come from dpkg-shlibdeps; what the programs start at run time does not:
  # xdg-open for 開く, the font the dialog is laid out with, Qt's platform plugins.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils, fonts-ipafont-gothic, qt6-qpa-plugins")
  # Japanese texts of Qt's own dialogs (the file picker).
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
  # The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the text below it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Sorvane５ rewrites a file, or every file of a folder tree, in place with a
password of exactly 8 characters: a desktop dialog (sorvane5) and a
command-line tool (sorvane5-cli). Each file keeps its name and no second copy
remains. It keeps casual readers out; it is not strong encryption.
.
ファイル、またはフォルダの中の全てのファイルを、８文字のパスワードで
その場で暗号化・復号化します。ダイアログ (sorvane5) とコマンドラインの
ツール (sorvane5-cli) があります。")
endif()

include(CPack)
