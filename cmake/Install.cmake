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

# The Python package goes where the system's Python searches the packages of
# the prefix chosen at install time: Python's sysconfig is asked then, with
# Debian's own layout where it has one (/usr: /usr/lib/python3/dist-packages,
# /usr/local: /usr/local/lib/python3.X/dist-packages); another prefix gets
# PREFIX/lib/python3.X/site-packages, for PYTHONPATH. The package finds the
# library in PREFIX/lib (or its multiarch folder) from there.
option(PELDO_INSTALL_PYTHON "Install the Python package peldo16" ON)
set(PELDO_PYTHON_DIR "" CACHE STRING
  "Where the Python package goes, relative to the prefix (empty: ask the Python interpreter)")
# The system's interpreter decides, not one a user's PATH puts first: the
# prefixes /usr and /usr/local are its own.
find_program(PELDO_PYTHON_EXECUTABLE NAMES python3 HINTS /usr/bin NO_DEFAULT_PATH)
find_program(PELDO_PYTHON_EXECUTABLE NAMES python3)
if(PELDO_INSTALL_PYTHON)
  set(PELDO_PYTHON_SOURCES ${PROJECT_SOURCE_DIR}/python/peldo16)
  if(PELDO_PYTHON_DIR)
    install(DIRECTORY ${PELDO_PYTHON_SOURCES} DESTINATION ${PELDO_PYTHON_DIR}
      COMPONENT python PATTERN __pycache__ EXCLUDE PATTERN VERSION EXCLUDE)
    install(FILES ${PROJECT_SOURCE_DIR}/VERSION DESTINATION ${PELDO_PYTHON_DIR}/peldo16 COMPONENT python)
  elseif(NOT PELDO_PYTHON_EXECUTABLE)
    message(WARNING "No python3 found: the Python package is not installed (set PELDO_PYTHON_DIR)")
  else()
    install(CODE "
      execute_process(COMMAND \"${PELDO_PYTHON_EXECUTABLE}\" \"${CMAKE_CURRENT_LIST_DIR}/python_dir.py\"
                              \"\${CMAKE_INSTALL_PREFIX}\"
        OUTPUT_VARIABLE peldo_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE peldo_failed)
      if(peldo_failed)
        message(FATAL_ERROR \"${PELDO_PYTHON_EXECUTABLE} cannot tell where Python packages go\")
      endif()
      file(INSTALL \"${PELDO_PYTHON_SOURCES}\" DESTINATION \"\${peldo_python_dir}\"
        PATTERN __pycache__ EXCLUDE PATTERN VERSION EXCLUDE)
      file(INSTALL \"${PROJECT_SOURCE_DIR}/VERSION\" DESTINATION \"\${peldo_python_dir}/peldo16\")
    " COMPONENT python)
  endif()
endif()
