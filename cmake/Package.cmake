# cpack -G DEB: one Debian package with the library, its header and
# development files, peldo-print, the demonstration program and the manual
# pages. Install it with apt-get install ./peldo16_*.deb.
set(CPACK_PACKAGE_NAME peldo16)
set(CPACK_PACKAGE_VENDOR "PELDO16 developers")
set(CPACK_PACKAGE_CONTACT "PELDO16 developers <peldo16@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print-and-dialog library driven by short text command lines")
set(CPACK_PACKAGE_DESCRIPTION "A host program prints formatted pages by sending
short command lines (begin, font;arial;k;10, T;30;30;text, lf;2, ff, end)
with positions in millimetres; a job prints directly or is shown in a
preview window. Includes the command-line host peldo-print.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python package is in it (beside what dpkg-shlibdeps finds).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
# A shlibs file and the loader's cache trigger, as a package with a public
# shared library needs them (written here: CPack's own calls ldconfig from
# maintainer scripts instead of a trigger).
file(WRITE ${CMAKE_BINARY_DIR}/debian/shlibs "libpeldo16 1 peldo16 (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/shlibs ${CMAKE_BINARY_DIR}/debian/triggers)
# The packaged files must be owned by root and carry no build paths.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# Installed as /usr with DESTDIR, so the install rules see the real prefix
# (the programs' run path is dropped there).
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)

# The copyright and changelog files a Debian package carries.
set(PELDO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/peldo16)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${PELDO_DOC_DIR} COMPONENT doc)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n < '${CMAKE_CURRENT_LIST_DIR}/changelog' > '${CMAKE_BINARY_DIR}/changelog.gz'"
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog VERBATIM)
add_custom_target(peldo_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${PELDO_DOC_DIR} COMPONENT doc)

include(CPack)
