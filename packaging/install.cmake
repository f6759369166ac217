# What `cmake --install` puts where (GNUInstallDirs), and the Debian package cpack makes of it.

install(TARGETS tanglemat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The display files the door falls back on when the game folder has none of its own.
install(FILES data/open.ans data/open.asc data/instruct.ans data/instruct.asc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tanglemat)

set(tanglemat_docdir ${CMAKE_INSTALL_DATADIR}/doc/tanglemat)
# The README links to docs/boards/, docs/circuit.md and samples/: they keep those places beside
# it.
install(FILES README.md DESTINATION ${tanglemat_docdir})
install(DIRECTORY docs/boards DESTINATION ${tanglemat_docdir}/docs)
install(FILES docs/circuit.md DESTINATION ${tanglemat_docdir}/docs)
install(FILES samples/README.md samples/node1.cfg samples/node2.cfg samples/DOOR.SYS
              samples/DOOR32.SYS
        DESTINATION ${tanglemat_docdir}/samples)
install(FILES packaging/copyright DESTINATION ${tanglemat_docdir})
# The recipes of docs/boards/any-board.md as files, for the package's user and game folder.
install(FILES packaging/examples/xinetd-tanglemat-node1 packaging/examples/tanglemat-node1.socket
              packaging/examples/tanglemat-node1@.service packaging/examples/logrotate
        DESTINATION ${tanglemat_docdir}/examples)
install(PROGRAMS packaging/examples/tanglemat-xinetd.sh DESTINATION ${tanglemat_docdir}/examples)
# A system install (the package's /usr) rotates the package's game folder's log as it is.
set(tanglemat_control packaging/deb/postinst packaging/deb/postrm)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES packaging/examples/logrotate DESTINATION /etc/logrotate.d RENAME tanglemat)
  list(APPEND tanglemat_control packaging/deb/conffiles)
endif()
list(TRANSFORM tanglemat_control PREPEND ${PROJECT_SOURCE_DIR}/)
# Why lintian's remaining tags stand (read from the installed package, inert anywhere else).
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tanglemat)

set(TANGLEMAT_PACKAGE_MAINTAINER "Quillmoor's Tanglemat maintainers <maintainers@tanglemat.example>"
    CACHE STRING "The Maintainer field of the Debian package")

# Manual pages and changelogs go compressed (gzip -n: no name or time inside, so a rebuild gives
# the same bytes); without gzip the man page goes as it is.
find_program(GZIP_PROGRAM gzip)
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
if(GZIP_PROGRAM)
  set(man_gz ${CMAKE_BINARY_DIR}/packaging/tanglemat.6.gz)
  set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(OUTPUT ${man_gz}
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/docs/tanglemat.6 > ${man_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/tanglemat.6 VERBATIM)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${changelog_gz}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
  add_custom_target(compressed_docs ALL DEPENDS ${man_gz} ${changelog_gz})
  # A build of the door alone (play.sh's, the README's install block) is then installable too.
  add_dependencies(tanglemat compressed_docs)
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${changelog_gz} DESTINATION ${tanglemat_docdir})
else()
  install(FILES docs/tanglemat.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog DESTINATION ${tanglemat_docdir})
endif()

# cpack -G DEB (scripts/build-deb.sh builds it the Debian way, with dpkg-buildflags).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tanglemat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TANGLEMAT_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wrestling door game for bulletin-board systems")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt tanglemat_description)
string(STRIP "${tanglemat_description}" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The sysop's console loads curses when it is first drawn, so the library is not among the
# program's links that shlibdeps reads; the maintainer scripts make the door's system user and
# its game folder, /var/games/tanglemat.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6, libtinfo6, adduser")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${tanglemat_control})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
