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
  "Cuts an MP3 (MPEG 1, 2 or 2.5 Layer III) into numbered, tagged track"
  "files at listed times or at the tracks of a CUE sheet, and joins MP3"
  "files into one. Nothing is decoded, so the tracks keep every byte of the"
  "source's audio, and each begins on a frame header; gapless tracks decode"
  "to exactly the source's samples."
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
  # The completion file is read only by bash-completion.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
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

# What the Debian package holds is built with Debian's hardening flags, as
# dpkg-buildflags gives them with every hardening feature on (stack
# protector, fortified calls, read-only relocations, immediate binding; PIE
# is the compiler's default). The optimisation and debug levels stay the
# build type's.
if(NOT WIN32 AND NOT QUARNEL_SANITIZE AND NOT QUARNEL_FUZZ)
  find_program(QUARNEL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(QUARNEL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${QUARNEL_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-O|^-g$")
      set(QUARNEL_HARDENING_${kind} ${flags})
    endforeach()
    # Newer dpkg gives these two too (its "stackclash" and "branch"
    # features); hardening-check asks for both.
    include(CheckCXXCompilerFlag)
    foreach(flag -fstack-clash-protection -fcf-protection)
      string(MAKE_C_IDENTIFIER "QUARNEL_HAS${flag}" known)
      check_cxx_compiler_flag(${flag} ${known})
      if(${known} AND NOT flag IN_LIST QUARNEL_HARDENING_CXXFLAGS)
        list(APPEND QUARNEL_HARDENING_CXXFLAGS ${flag})
      endif()
    endforeach()
    foreach(target core quarnel)
      target_compile_options(${target} PRIVATE ${QUARNEL_HARDENING_CPPFLAGS}
                                               ${QUARNEL_HARDENING_CXXFLAGS})
    endforeach()
    target_link_options(quarnel PRIVATE ${QUARNEL_HARDENING_LDFLAGS})
  endif()
endif()

include(CPack)
