# The cross build's third-party packages, provided without touching the host's /usr/include
# (it would shadow mingw's headers) and without any download. The `windows` preset names this
# file in CMAKE_PROJECT_TOP_LEVEL_INCLUDES; the dependency provider below then answers the
# project's own find_package() calls, so the CMakeLists stay the same for every platform.
#   CLI11, nlohmann_json: header-only; their headers (and only those) are copied from the host's
#                         Debian packages into the build tree and offered as INTERFACE targets.
#   GTest:                built from the sources of Debian's googletest package by this same
#                         toolchain (a C++ library must match the compiler and runtime it links
#                         with).
# Any other package falls through to CMake's own search in the cross root.
set(ORVANE_HOST_INCLUDE_DIR "/usr/include" CACHE PATH
    "Where the host's CLI11 and nlohmann-json headers are (Debian: libcli11-dev, nlohmann-json3-dev)")
set(ORVANE_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest's sources (Debian: googletest)")

set(ORVANE_THIRD_PARTY_INCLUDE "${CMAKE_BINARY_DIR}/third_party/include")

macro(orvane_header_only_package name target header_dir)
  if(NOT TARGET ${target})
    if(NOT EXISTS "${ORVANE_HOST_INCLUDE_DIR}/${header_dir}")
      message(FATAL_ERROR "${name}: no ${ORVANE_HOST_INCLUDE_DIR}/${header_dir} "
                          "(run scripts/setup.sh)")
    endif()
    file(COPY "${ORVANE_HOST_INCLUDE_DIR}/${header_dir}" DESTINATION "${ORVANE_THIRD_PARTY_INCLUDE}")
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    # SYSTEM: their warnings are not ours (the build uses -Werror).
    set_target_properties(${target} PROPERTIES
      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${ORVANE_THIRD_PARTY_INCLUDE}"
      INTERFACE_INCLUDE_DIRECTORIES "${ORVANE_THIRD_PARTY_INCLUDE}")
  endif()
  set(${name}_FOUND TRUE)
endmacro()

macro(orvane_provide_dependency method name)
  if("${name}" STREQUAL "CLI11")
    orvane_header_only_package(CLI11 CLI11::CLI11 CLI)
  elseif("${name}" STREQUAL "nlohmann_json")
    orvane_header_only_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)
  elseif("${name}" STREQUAL "GTest")
    if(NOT TARGET GTest::gtest_main)
      if(NOT EXISTS "${ORVANE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
        message(FATAL_ERROR "GTest: no sources in ${ORVANE_GOOGLETEST_SOURCE_DIR} "
                            "(run scripts/setup.sh)")
      endif()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)  # not part of Orvane's packages
      add_subdirectory("${ORVANE_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
                       EXCLUDE_FROM_ALL SYSTEM)
    endif()
    set(GTest_FOUND TRUE)
  endif()
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER orvane_provide_dependency SUPPORTED_METHODS FIND_PACKAGE)
