# Installing as a Linux desktop program (`cmake --install`, prefix CMAKE_INSTALL_PREFIX, default
# /usr/local) and the Debian package (`cpack -G DEB`, prefix /usr):
#   bin/mirvane                                   the program: its launcher (src/launcher)
#   lib/mirvane/libmirvane-app.so                 the rest of it, a private module (src/app);
#                                                 lib is CMAKE_INSTALL_LIBDIR
#   share/mirvane/resources/...                   installed pages and companion media (resources/)
#   share/applications/com.mirvane.app.desktop    the desktop entry
#   share/metainfo/com.mirvane.app.metainfo.xml   the AppStream description
#   share/icons/hicolor/*/apps/com.mirvane.app.*  the icons (drawn by icons/make_icons.py)
# The program finds share/mirvane (src/shell/portable/folders.cpp) and its module
# (src/launcher/main.cpp) from its own location, so an installed prefix can be moved as a whole.
include(GNUInstallDirs)

set(MIRVANE_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/mirvane)
# The program's way from its folder to its data; compiled into the path resolver.
file(RELATIVE_PATH MIRVANE_DATA_FROM_PROGRAM
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/mirvane)

set(MIRVANE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/mirvane)
# The launcher's way from its folder to the module's; compiled into the launcher.
file(RELATIVE_PATH MIRVANE_MODULE_FROM_PROGRAM
  ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/mirvane)

set(MIRVANE_SCREENSHOT_URL "https://mirvane.invalid/screenshots/dock.png" CACHE STRING
  "Address of the screenshot that the AppStream description shows")
set(MIRVANE_PACKAGE_CONTACT "Mirvane <packages@mirvane.invalid>" CACHE STRING
  "Maintainer named in the Debian package")

set(MIRVANE_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(MIRVANE_METAINFO ${CMAKE_BINARY_DIR}/packaging/com.mirvane.app.metainfo.xml)
configure_file(${MIRVANE_PACKAGING_DIR}/com.mirvane.app.metainfo.xml.in ${MIRVANE_METAINFO} @ONLY)

install(FILES ${MIRVANE_PACKAGING_DIR}/com.mirvane.app.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${MIRVANE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${MIRVANE_PACKAGING_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# ---- Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirvane)
set(CPACK_PACKAGE_VENDOR Mirvane)
set(CPACK_PACKAGE_CONTACT ${MIRVANE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Floating dock of shortcuts for artists")
set(CPACK_PACKAGE_DESCRIPTION
  "A borderless, always-on-top bar of shortcut buttons for the drawing\n"
  "application in front: keys and key combinations, media keys, mouse actions,\n"
  "a clock, a timer, an alarm, a volume slider and a now-playing card. Side\n"
  "windows hold colour palettes with a magnifier and colour picker, notes that\n"
  "pin to the screen, a drawer of file, folder and link shortcuts and an\n"
  "animated companion. For X11 desktops.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps; these are what it needs at run time
# that no link names: the web engine's GStreamer plugins for the companion's WebM (VP9 with an
# alpha channel: vpx and matroska in -good, the alpha decoder in -bad; -gl for the engine's GL
# video sink), the fonts of the views' emoji and Japanese texts, and the icon themes that file
# icons come from and that the program's own icons go into.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-gl, fonts-noto-color-emoji, fonts-noto-cjk, adwaita-icon-theme, hicolor-icon-theme")
# The desktop's picture thumbnailer, the first way the drawer tries for a picture's preview (it
# decodes the picture itself when there is none).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgdk-pixbuf2.0-bin")
include(CPack)
