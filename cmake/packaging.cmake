# Installation layout and the Debian package.
include(GNUInstallDirs)

install(TARGETS tarnix-client RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
# The launcher looks for its module here (src/CMakeLists.txt).
install(TARGETS tarnix-client-ui LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnix-client
        COMPONENT client)
# Chromium's spelling dictionaries, beside the module that looks for them there.
if(TARNIX_WEB_ENGINE STREQUAL "webengine")
  install(FILES ${TARNIX_DICTIONARIES}
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnix-client/qtwebengine_dictionaries COMPONENT client)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/tarnix-client.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT client)
foreach(size 32 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/src/resources/desktop/tarnix-client-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME tarnix-client.png COMPONENT client)
endforeach()

# Each engine has a package of its own. The QtWebKit one keeps the name deployments already
# have installed, so they upgrade in place; they all hold the same files, so installing one
# replaces the others, in any direction.
set(tarnix_packages tarnix-client tarnix-client-webengine tarnix-client-webkitgtk)
if(TARNIX_WEB_ENGINE STREQUAL "webengine")
  set(CPACK_PACKAGE_NAME "tarnix-client-webengine")
  set(tarnix_engine_name "Qt WebEngine")
  set(tarnix_engine_text "Qt WebEngine 5.15, which runs web applications built with today's tools")
elseif(TARNIX_WEB_ENGINE STREQUAL "webkitgtk")
  set(CPACK_PACKAGE_NAME "tarnix-client-webkitgtk")
  set(tarnix_engine_name "WebKitGTK")
  set(tarnix_engine_text "WebKitGTK, the current WebKit, embedded from GTK 3 (needs X11 or XWayland)")
else()
  set(CPACK_PACKAGE_NAME "tarnix-client")
  set(tarnix_engine_name "QtWebKit")
  set(tarnix_engine_text "QtWebKit 5.212, small and fast but with a web engine from 2016")
endif()
set(tarnix_other_packages ${tarnix_packages})
list(REMOVE_ITEM tarnix_other_packages ${CPACK_PACKAGE_NAME})
list(JOIN tarnix_other_packages ", " tarnix_other_list)
set(CPACK_DEBIAN_PACKAGE_CONFLICTS "${tarnix_other_list}")
set(CPACK_DEBIAN_PACKAGE_REPLACES "${tarnix_other_list}")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tarnix")
set(CPACK_PACKAGE_CONTACT "Tarnix client team <client-team@tarnix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the Tarnix web application (${tarnix_engine_name})")
set(CPACK_PACKAGE_DESCRIPTION
    "A small tray program that wraps the Tarnix web application in its own window, with an always-on-top floating button and automatic updates. This package shows the application with ${tarnix_engine_text}.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tarnix client team <client-team@tarnix.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies are computed from the launcher and the client module by dpkg-shlibdeps, not
# listed by hand, so each package depends on its own engine's libraries only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Only the client goes into the package; the demo backend and tests stay in the build tree.
set(CPACK_COMPONENTS_ALL client)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};client;/")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
