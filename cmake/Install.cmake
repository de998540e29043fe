# What `cmake --install` puts where, and the Debian package made from it with CPack
# (scripts/package). Under the prefix:
#
#   bin/                        bandhost, bandopener, hiveload, orlix-reg, orlix-regmodule,
#                               relaystrip-cli; relaystrip-browser (the desktop entry's
#                               start: first-run settings, then bandhost) and relaystrip-tel
#                               (the tel: handler)
#   lib/relaystrip/plugins/     librelaystrip.so, libfennick.so (registered by path)
#   lib/relaystrip/             relaystrip-registration (run by the maintainer scripts)
#   share/relaystrip/           languages/*.lang and the per-user settings script; the
#                               folder is the toolbar's installation folder ("Path")
#   share/applications/, share/metainfo/, share/icons/hicolor/scalable/apps/
#
# The module registrations are not files: the package's postinst writes them into the
# machine hive and its prerm takes them out again.

include(GNUInstallDirs)

set(RELAYSTRIP_APP_ID example.corvane.Relaystrip)
set(RELAYSTRIP_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(RELAYSTRIP_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/relaystrip)
# Debian keeps private libraries under lib/<package>, not lib/<multiarch>/<package>;
# the maintainer scripts name that path.
if(CMAKE_INSTALL_LIBDIR MATCHES "^lib/")
  set(RELAYSTRIP_LIB_DIR lib/relaystrip)
endif()

set(relaystrip_programs bandhost hiveload orlix-reg orlix-regmodule relaystrip-cli)
foreach(program IN LISTS relaystrip_programs)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# bandopener: launcher/CMakeLists.txt installs it into the same folder.

foreach(module IN ITEMS relaystrip fennick)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${RELAYSTRIP_LIB_DIR}/plugins)
  endif()
endforeach()

install(PROGRAMS ${RELAYSTRIP_PACKAGING}/relaystrip-browser ${RELAYSTRIP_PACKAGING}/relaystrip-tel
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${RELAYSTRIP_PACKAGING}/relaystrip-registration DESTINATION ${RELAYSTRIP_LIB_DIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/languages DESTINATION ${CMAKE_INSTALL_DATADIR}/relaystrip
        FILES_MATCHING PATTERN "*.lang")
install(FILES ${RELAYSTRIP_PACKAGING}/user-settings.rgs DESTINATION ${CMAKE_INSTALL_DATADIR}/relaystrip)

install(FILES ${RELAYSTRIP_PACKAGING}/${RELAYSTRIP_APP_ID}.desktop ${RELAYSTRIP_PACKAGING}/${RELAYSTRIP_APP_ID}.Call.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RELAYSTRIP_PACKAGING}/${RELAYSTRIP_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/logo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${RELAYSTRIP_APP_ID}.svg)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME relaystrip)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvane toolbar: SMS, MMS, address book and click-to-call in the browser")
set(CPACK_PACKAGE_DESCRIPTION
    "The toolbar that Corvane gives its subscribers, docked in every window of its own
browser (bandhost): send SMS and MMS, keep the address book that lives on the
operator's service, resend from the log of sent messages, and call the telephone
numbers found in web pages through the desktop softphone. Also holds the page
applet, the launcher (bandopener), the registration tools (hiveload,
orlix-regmodule, orlix-reg) and relaystrip-cli.")
set(CPACK_PACKAGE_CONTACT "Relaystrip developers <relaystrip@corvane.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opening the desktop's handler for web addresses, the tel: handler's home.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${RELAYSTRIP_PACKAGING}/debian/postinst ${RELAYSTRIP_PACKAGING}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
