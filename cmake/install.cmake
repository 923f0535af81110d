# What `cmake --install` puts where, and so what the packages hold.
#   Windows: one folder with both programs, a readme and the licence (the
#            ZIP's contents; the installer puts them under Program Files).
#   Linux:   bin/quarnel, its man page, its bash and zsh completions, and the
#            copyright file under share/doc/quarnel.
include(GNUInstallDirs)

if(WIN32)
  string(LENGTH "${QUARNEL_TITLE}" QUARNEL_README_RULE)
  string(REPEAT "=" ${QUARNEL_README_RULE} QUARNEL_README_RULE)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/readme.txt.in
                 ${QUARNEL_GENERATED_DIR}/packaging/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  # Windows line ends, for Notepad.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE QUARNEL_LICENSE_TEXT)
  string(REPLACE "\n" "\r\n" QUARNEL_LICENSE_TEXT "${QUARNEL_LICENSE_TEXT}")
  file(WRITE ${QUARNEL_GENERATED_DIR}/packaging/LICENSE.txt "${QUARNEL_LICENSE_TEXT}")
  install(TARGETS mp3quarnel quarnel RUNTIME DESTINATION .)
  install(FILES ${QUARNEL_GENERATED_DIR}/packaging/README.txt
                ${QUARNEL_GENERATED_DIR}/packaging/LICENSE.txt
          DESTINATION .)
else()
  set(QUARNEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quarnel)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cli/quarnel.1.in
                 ${QUARNEL_GENERATED_DIR}/cli/quarnel.1 @ONLY)
  # The copyright file in Debian's form: the licence's text from its
  # permission notice on, every line indented, blank lines as " .".
  string(REGEX REPLACE "^Copyright \\(c\\) " "" QUARNEL_COPYRIGHT_YEARS
         "${QUARNEL_COPYRIGHT}")
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE QUARNEL_LICENSE_TEXT)
  string(FIND "${QUARNEL_LICENSE_TEXT}" "Permission" QUARNEL_NOTICE_START)
  string(SUBSTRING "${QUARNEL_LICENSE_TEXT}" ${QUARNEL_NOTICE_START} -1
         QUARNEL_LICENSE_TEXT)
  string(STRIP "${QUARNEL_LICENSE_TEXT}" QUARNEL_LICENSE_TEXT)
  string(REPLACE "\n\n" "\n.\n" QUARNEL_LICENSE_TEXT "${QUARNEL_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " QUARNEL_COPYRIGHT_LICENSE_TEXT " ${QUARNEL_LICENSE_TEXT}")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright.in
                 ${QUARNEL_GENERATED_DIR}/packaging/copyright @ONLY)
  install(TARGETS quarnel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${QUARNEL_GENERATED_DIR}/cli/quarnel.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cli/quarnel.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME quarnel)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cli/quarnel.zsh-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions
          RENAME _quarnel)
  install(FILES ${QUARNEL_GENERATED_DIR}/packaging/copyright
          DESTINATION ${QUARNEL_DOC_DIR})
endif()
