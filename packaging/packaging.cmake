# What the program brings to a desktop beyond its binaries and manual pages:
# the menu entry, the icon (packaging/icons, drawn by tools/makeicon at each
# size) and the AppStream data; the screen savers' entries; and what make
# uninstall needs to take away exactly what make install put down.

set(DRAXUM_ID org.draxum.draxum)
set(DRAXUM_ICONSIZES 16 22 24 32 48 64 128 256)

# Every directory install puts files in. Those missing when an install starts
# are written down, so that uninstall removes them again once empty and
# leaves alone the ones that were there before. A directory of the layout
# given as an absolute path (GNUInstallDirs allows it) lies outside the
# prefix: it is a root of its own, which uninstall may work under too.
set(DRAXUM_INSTALLDIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_LIBDIR}/draxum
  ${CMAKE_INSTALL_MANDIR}/man6
  ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo
  ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver ${CMAKE_INSTALL_DATADIR}/xscreensaver/config
  ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
foreach(size ${DRAXUM_ICONSIZES})
  list(APPEND DRAXUM_INSTALLDIRS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
list(APPEND DRAXUM_INSTALLDIRS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
set(DRAXUM_INSTALLROOTS)
foreach(dir ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_LIBEXECDIR}
    ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_DATADIR})
  if(IS_ABSOLUTE ${dir})
    list(APPEND DRAXUM_INSTALLROOTS ${dir})
  endif()
endforeach()
# The record of an install, one per DESTDIR (a staged install and the real
# one each have their own), in the build directory.
install(CODE "set(DRAXUM_INSTALLDIRS \"${DRAXUM_INSTALLDIRS}\")
set(DRAXUM_INSTALLROOTS \"${DRAXUM_INSTALLROOTS}\")
set(DRAXUM_BUILD \"${CMAKE_BINARY_DIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/installdirs.cmake)

# The icon at each size the desktop asks for, and as lines for any other.
foreach(size ${DRAXUM_ICONSIZES})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${DRAXUM_ID}.png)
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/scalable.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${DRAXUM_ID}.svg)

# AppStream wants a screenshot as a web address; set this to where
# docs/window.png is published to have one.
set(DRAXUM_SCREENSHOT_URL "" CACHE STRING "The web address of docs/window.png, for AppStream")
set(DRAXUM_SCREENSHOTS "")
if(DRAXUM_SCREENSHOT_URL)
  set(DRAXUM_SCREENSHOTS "
  <screenshots>
    <screenshot type=\"default\">
      <caption>The window after two seconds at full speed</caption>
      <image type=\"source\" width=\"640\" height=\"480\">${DRAXUM_SCREENSHOT_URL}</image>
    </screenshot>
  </screenshots>")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${DRAXUM_ID}.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/${DRAXUM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${DRAXUM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${DRAXUM_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The screen savers. xscreensaver runs its hacks from its own folder (Debian's
# /usr/libexec/xscreensaver): there the hack is a link to the program, which
# finds its window module by the link's target; its settings (the --root
# command and a slider for each option) are its config file. The MATE saver's
# themes are desktop files of their own folder. Both hand the window over in
# XSCREENSAVER_WINDOW.
file(RELATIVE_PATH hacktarget ${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver
  ${CMAKE_INSTALL_FULL_BINDIR}/draxum)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/hack)
file(CREATE_LINK ${hacktarget} ${CMAKE_BINARY_DIR}/hack/draxum SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/hack/draxum DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/draxum.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/draxum-screensaver.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers RENAME draxum.desktop)
