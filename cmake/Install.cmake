# What an installed tree holds beside the targets' own rules: the CMake
# package, the pkg-config file, and the run path of the installed programs.
include(CMakePackageConfigHelpers)

set(PELDO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Peldo16)
install(EXPORT Peldo16Targets NAMESPACE Peldo16:: DESTINATION ${PELDO_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/Peldo16Config.cmake.in
  ${CMAKE_BINARY_DIR}/Peldo16Config.cmake INSTALL_DESTINATION ${PELDO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/Peldo16ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/Peldo16Config.cmake ${CMAKE_BINARY_DIR}/Peldo16ConfigVersion.cmake
  DESTINATION ${PELDO_CMAKE_DIR} COMPONENT dev)

file(RELATIVE_PATH PELDO_PC_TO_PREFIX /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" PELDO_PC_TO_PREFIX "${PELDO_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/peldo16.pc.in ${CMAKE_BINARY_DIR}/peldo16.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/peldo16.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

# An installed program finds the library beside it through its run path
# ($ORIGIN/../lib), wherever the tree was installed. Where the prefix is the
# system's own the loader finds it anyway, and a run path would only stand in
# the way of local policy: it is taken out again at install time.
function(peldo_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  get_target_property(name ${target} OUTPUT_NAME)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\" OR CMAKE_INSTALL_PREFIX STREQUAL \"/\")
      file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    endif()" COMPONENT runtime)
endfunction()

# The Python package, where Python looks for the packages of a prefix
# (Debian's dist-packages; elsewhere add it to PYTHONPATH). It finds the
# library beside it, in PREFIX/lib.
option(PELDO_INSTALL_PYTHON "Install the Python package peldo16" ON)
set(PELDO_PYTHON_DIR lib/python3/dist-packages CACHE STRING "Where the Python package goes, under the prefix")
if(PELDO_INSTALL_PYTHON)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/peldo16 DESTINATION ${PELDO_PYTHON_DIR}
    COMPONENT python PATTERN __pycache__ EXCLUDE)
endif()
