# The desktop files, the application icon and the CPack settings for the Debian package and the user-owned archive.

# The application's identifier, the product's web host reversed (mirelo.app -> app.mirelo.Mirelo); the
# desktop entry, the metainfo file and the icon are named after it.
if(MIRELO_WEB_HOST STREQUAL "")
  set(mirelo_host "mirelo.app")
else()
  string(TOLOWER "${MIRELO_WEB_HOST}" mirelo_host)
endif()
string(REPLACE "." ";" mirelo_host_parts "${mirelo_host}")
list(REVERSE mirelo_host_parts)
list(JOIN mirelo_host_parts "." mirelo_reversed_host)
string(REPLACE "-" "_" mirelo_reversed_host "${mirelo_reversed_host}")
set(MIRELO_APP_ID "${mirelo_reversed_host}.Mirelo")
set(MIRELO_DESKTOP_WEB_HOST "${mirelo_host}")
# The windowed program names its windows after the same entry.
if(TARGET mirelo_application)
  target_compile_definitions(mirelo_application PRIVATE MIRELO_APP_ID="${MIRELO_APP_ID}")
endif()

set(MIRELO_DESKTOP_EXEC "mirelo" CACHE STRING "The program the desktop entry starts: a name on PATH or an absolute path")
string(TIMESTAMP MIRELO_RELEASE_DATE "%Y-%m-%d" UTC)

include(MireloDesktopExec)

mirelo_desktop_exec_argument(MIRELO_DESKTOP_EXEC_LINE "${MIRELO_DESKTOP_EXEC}")
# TryExec is a plain string value: only its backslashes are escaped.
string(REPLACE "\\" "\\\\" MIRELO_DESKTOP_TRYEXEC "${MIRELO_DESKTOP_EXEC}")

set(mirelo_desktop_sources ${PROJECT_SOURCE_DIR}/resources/desktop)
set(mirelo_desktop_out ${PROJECT_BINARY_DIR}/desktop)
configure_file(${mirelo_desktop_sources}/mirelo.desktop.in ${mirelo_desktop_out}/${MIRELO_APP_ID}.desktop @ONLY)
configure_file(${mirelo_desktop_sources}/mirelo.metainfo.xml.in ${mirelo_desktop_out}/${MIRELO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${mirelo_desktop_out}/${MIRELO_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${mirelo_desktop_out}/${MIRELO_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# The icon: the SVG as drawn, and PNGs rendered from it at build time at the sizes menus ask for.
# It lives with the symbols, so the windows find it beside the texts too, installed or not.
set(mirelo_icon_svg ${PROJECT_SOURCE_DIR}/resources/icons/mirelo.svg)
install(FILES ${mirelo_icon_svg} DESTINATION share/icons/hicolor/scalable/apps RENAME ${MIRELO_APP_ID}.svg)
find_program(MIRELO_RSVG_CONVERT rsvg-convert)
if(MIRELO_RSVG_CONVERT)
  set(mirelo_icon_pngs)
  foreach(size IN ITEMS 16 24 32 48 64 128 256 512)
    set(png ${mirelo_desktop_out}/icons/${size}x${size}/${MIRELO_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${mirelo_desktop_out}/icons/${size}x${size}
                       COMMAND ${MIRELO_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${mirelo_icon_svg}
                       DEPENDS ${mirelo_icon_svg} VERBATIM)
    list(APPEND mirelo_icon_pngs ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(mirelo_app_icons ALL DEPENDS ${mirelo_icon_pngs})
else()
  message(WARNING "rsvg-convert not found (scripts/install-deps installs it): only the SVG application icon is installed")
endif()

# The user-owned archive has the launcher at its top, beside bin/ and share/, as the update layer expects.
set(mirelo_archive_top ${PROJECT_BINARY_DIR}/packaging/archive-top)
file(MAKE_DIRECTORY ${mirelo_archive_top})
configure_file(${mirelo_desktop_sources}/launcher.in ${mirelo_archive_top}/mirelo COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(MIRELO_ARCHIVE_TOP "${mirelo_archive_top}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/MireloCPackOptions.cmake.in ${PROJECT_BINARY_DIR}/MireloCPackOptions.cmake @ONLY)

set(CPACK_PACKAGE_NAME mirelo)
set(CPACK_PACKAGE_VENDOR "Mirelo")
set(CPACK_PACKAGE_CONTACT "Mirelo <support@${mirelo_host}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Compress, convert and resize images and PDFs locally")
set(CPACK_PACKAGE_DESCRIPTION
    "Mirelo compresses, converts and resizes images (JPEG, PNG, WebP, AVIF, HEIC, GIF, TIFF, SVG, JPEG XL) and PDFs on this computer, under presets, from its command line and its local MCP server.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${mirelo_host}/")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/MireloCPackOptions.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, so no linked library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own dialogs and buttons in the chosen language; without it they stay English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)

if(MIRELO_BUILD_TESTS)
  add_test(NAME packaging.desktop_exec_quoting
           COMMAND ${CMAKE_COMMAND} -DMIRELO_CMAKE_DIR=${PROJECT_SOURCE_DIR}/cmake
                   -P ${PROJECT_SOURCE_DIR}/cmake/MireloDesktopExecTest.cmake)
  # The installed program, started from its installed desktop entry on a private X server.
  add_test(NAME packaging.installed_window
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-installed-window --install ${PROJECT_BINARY_DIR})
  # The X keyboard library's counted strndup reads trip AddressSanitizer's strict string check, as in the
  # screen tests.
  set_tests_properties(packaging.installed_window PROPERTIES TIMEOUT 300 ENVIRONMENT_MODIFICATION
                       "ASAN_OPTIONS=string_append::strict_string_checks=0")
endif()
