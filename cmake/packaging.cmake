# The packages, made by CPack from the install rules (cmake/install.cmake):
#   Windows build: `cmake --build --preset windows --target package` makes
#     mp3quarnel-VERSION-win64.zip and the installer
#     mp3quarnel-VERSION-win64-setup.exe (NSIS, packaging/NSIS.template.in).
#   Linux build: `cpack -G DEB` in the build tree makes
#     quarnel_VERSION_amd64.deb.
set(CPACK_PACKAGE_NAME mp3quarnel)
set(CPACK_PACKAGE_VENDOR "${QUARNEL_VENDOR}")
# The whole of project(VERSION): a patch release is a package of its own.
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUARNEL_HOME_PAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "cuts MP3 files into tracks and joins them, without decoding")
# Lines of at most 80 characters, as Debian's control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Cuts a constant-bit-rate MP3 (MPEG 1, 2 or 2.5 Layer III) into numbered"
  "track files at listed times, and joins MP3 files into one. Nothing is"
  "decoded, so the tracks keep every byte of the source's audio, and each"
  "begins on a frame header. The source's ID3v1 tag ends every track."
  ""
  "quarnel is the command-line tool of ${QUARNEL_NAME}, for batch use.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR "ZIP;NSIS")
  set(CPACK_SYSTEM_NAME win64)
  set(QUARNEL_WINDOWS_PACKAGE "mp3quarnel-${PROJECT_VERSION}-win64")
  set(CPACK_PACKAGE_FILE_NAME "${QUARNEL_WINDOWS_PACKAGE}")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY "${QUARNEL_NAME}")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${QUARNEL_NAME}")
  set(CPACK_NSIS_PACKAGE_NAME "${QUARNEL_NAME}")
  set(CPACK_NSIS_DISPLAY_NAME "${QUARNEL_NAME}")
  # CPack looks for NSIS.template.in here before its own.
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
  # Read by packaging/NSIS.template.in.
  set(CPACK_QUARNEL_VERSION_DOTTED "${QUARNEL_VERSION_DOTTED}")
  set(CPACK_QUARNEL_COPYRIGHT "${QUARNEL_COPYRIGHT}")
  set(CPACK_QUARNEL_LICENSE "${QUARNEL_LICENSE}")
  set(CPACK_QUARNEL_ICON ${CMAKE_CURRENT_SOURCE_DIR}/res/app.ico)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_NAME quarnel)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER
      "${QUARNEL_VENDOR} <developers@mp3quarnel.example>")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The libraries that quarnel links, found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
  # Debian's policy: man pages and the changelog gzipped (gzip -9n), files
  # owned by root.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_tidy.cmake)
  set(CPACK_QUARNEL_CHANGELOG ${QUARNEL_GENERATED_DIR}/packaging/changelog)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog.in
                 ${QUARNEL_GENERATED_DIR}/packaging/changelog @ONLY)
endif()

include(CPack)
