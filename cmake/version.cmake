# The program's name, version and copyright, for every file that shows them.
# The version is project(VERSION) alone; the copyright line is LICENSE's own.
# Writes into QUARNEL_GENERATED_DIR (on the include path of every target):
#   base/version.h          the texts as macros, for C++ and the .rc files
#   res/mp3quarnel.manifest
#   res/help.txt           the user guide, whose title line names the version

set(QUARNEL_NAME "MP3 Quarnel")
set(QUARNEL_VENDOR "MP3 Quarnel developers")
set(QUARNEL_LICENSE "MIT License")
set(QUARNEL_HOME_PAGE "https://mp3quarnel.example/")
set(QUARNEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)

file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE QUARNEL_COPYRIGHT
     REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT QUARNEL_COPYRIGHT)
  message(FATAL_ERROR "LICENSE holds no Copyright line")
endif()

if(PROJECT_VERSION_MINOR GREATER 99)
  message(FATAL_ERROR "The minor version has at most two digits")
endif()
set(QUARNEL_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
# The build number shows the minor number with two digits, as a fraction
# reads: 1.4 is build 1.40, 1.12 is build 1.12.
if(PROJECT_VERSION_MINOR LESS 10)
  set(QUARNEL_BUILD ${QUARNEL_VERSION}0)
else()
  set(QUARNEL_BUILD ${QUARNEL_VERSION})
endif()
set(QUARNEL_TITLE "${QUARNEL_NAME} v${QUARNEL_VERSION}")
set(QUARNEL_VERSION_FOUR)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND QUARNEL_VERSION_FOUR 0)
  else()
    list(APPEND QUARNEL_VERSION_FOUR ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN QUARNEL_VERSION_FOUR "," QUARNEL_VERSION_NUMBERS)
list(JOIN QUARNEL_VERSION_FOUR "." QUARNEL_VERSION_DOTTED)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/base/version.h.in
               ${QUARNEL_GENERATED_DIR}/base/version.h @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/res/mp3quarnel.manifest.in
               ${QUARNEL_GENERATED_DIR}/res/mp3quarnel.manifest @ONLY)

# The user guide as the Help page shows it: CR LF between lines and no line
# break after the last (which configure_file would add). Its title is
# underlined by as many dashes as it has characters.
set(QUARNEL_HELP_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/res/help.txt.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUARNEL_HELP_SOURCE})
string(LENGTH "${QUARNEL_TITLE} (Build Version ${QUARNEL_BUILD})" QUARNEL_HELP_TITLE_LENGTH)
string(REPEAT "-" ${QUARNEL_HELP_TITLE_LENGTH} QUARNEL_HELP_TITLE_RULE)
file(READ ${QUARNEL_HELP_SOURCE} QUARNEL_HELP_TEXT)
foreach(name QUARNEL_TITLE QUARNEL_BUILD QUARNEL_HELP_TITLE_RULE)
  string(REPLACE "@${name}@" "${${name}}" QUARNEL_HELP_TEXT "${QUARNEL_HELP_TEXT}")
endforeach()
string(REGEX REPLACE "\n+$" "" QUARNEL_HELP_TEXT "${QUARNEL_HELP_TEXT}")
string(REPLACE "\n" "\r\n" QUARNEL_HELP_TEXT "${QUARNEL_HELP_TEXT}")
file(WRITE ${QUARNEL_GENERATED_DIR}/res/help.txt.new "${QUARNEL_HELP_TEXT}")
# Copied only when changed, so that the resources are not rebuilt for nothing.
configure_file(${QUARNEL_GENERATED_DIR}/res/help.txt.new
               ${QUARNEL_GENERATED_DIR}/res/help.txt COPYONLY)
set(QUARNEL_HELP_FILE ${QUARNEL_GENERATED_DIR}/res/help.txt)
