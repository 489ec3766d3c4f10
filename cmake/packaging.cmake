# The Debian package (`make deb`, scripts/build-deb.sh): CPack's DEB generator (on Windows the
# zip and installer of cmake/windows-packaging.cmake instead), plus what a
# package adds to a plain install when ORVANE_PACKAGE is ON: man pages generated from the
# programs' --help, the bash completion of orvane-cli, and the Debian copyright and changelog.
# The version is PROJECT_VERSION everywhere; dependencies come from dpkg-shlibdeps.
option(ORVANE_PACKAGE "Install man pages, bash completion and Debian docs (the .deb build)" OFF)
# The man pages and the completion alone, in the build tree (packaging/) and installed: the
# release preset builds them, so `man -l build/release/packaging/orvane-cli.1.gz` works from a
# source build. The package has them too.
option(ORVANE_MANUALS "Build and install the man pages and the bash completion" OFF)
if(ORVANE_PACKAGE)
  set(ORVANE_MANUALS ON)
endif()

set(ORVANE_MAINTAINER "The Orvane developers <orvane@example.org>")
set(ORVANE_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/orvane")
set(ORVANE_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")

# Seconds from 1970-01-01 00:00 UTC to 00:00 UTC of `date` (YYYY-MM-DD, 1970 or later), into
# `out`. CMake has no date parser; the day count is the proleptic Gregorian one, by 400-year
# eras with years starting in March so the leap day ends a year. A date that is no calendar
# day (2026-02-30) fails configuration: the count is checked by formatting it back.
function(orvane_epoch_of_date date out)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "release date \"${date}\" is not YYYY-MM-DD")
  endif()
  set(y ${CMAKE_MATCH_1})
  # "1" ahead of two digits keeps a leading zero from being read as anything but decimal.
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${CMAKE_MATCH_3} - 100")
  if(y LESS 1970 OR m LESS 1 OR m GREATER 12 OR d LESS 1 OR d GREATER 31)
    message(FATAL_ERROR "release date \"${date}\" is no day since 1970")
  endif()
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR shifted_month "${m} + 9")
  else()
    math(EXPR shifted_month "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${d} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  # 719468: days from 0000-03-01 to 1970-01-01.
  math(EXPR epoch "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  # string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set: the day count must give the date.
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(had_saved FALSE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(had_saved TRUE)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  string(TIMESTAMP back "%Y-%m-%d" UTC)
  if(had_saved)
    set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  if(NOT back STREQUAL date)
    message(FATAL_ERROR "release date \"${date}\" is no calendar day (${epoch} s is ${back})")
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# Dates in generated files (man pages, changelog.Debian) come from SOURCE_DATE_EPOCH, so two
# builds of one commit give the same package; without it, the date of the release.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ORVANE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  orvane_epoch_of_date("${ORVANE_RELEASE_DATE}" ORVANE_SOURCE_DATE_EPOCH)
endif()

set(pkg_out "${PROJECT_BINARY_DIR}/packaging")
if(ORVANE_MANUALS)
  find_program(ORVANE_HELP2MAN help2man REQUIRED)
  find_program(ORVANE_GZIP gzip REQUIRED)
  file(MAKE_DIRECTORY "${pkg_out}")

  # Man pages: help2man runs the built programs, so a page always lists the options and
  # subcommands the program has. orvane-cli's page goes through a wrapper that adds each
  # subcommand's help, and takes its EXIT STATUS from the program's own table; the .h2m files
  # add the rest (orvane's EXIT STATUS, FILES, EXAMPLES and SEE ALSO).
  set(man_pages)
  set(cli_exit_status "${pkg_out}/orvane-cli-exit-status.h2m")
  add_custom_command(
    OUTPUT "${cli_exit_status}"
    COMMAND sh "${ORVANE_PACKAGING_DIR}/man/orvane-cli-exit-status.sh" $<TARGET_FILE:orvane-cli>
            "${cli_exit_status}"
    DEPENDS orvane-cli "${ORVANE_PACKAGING_DIR}/man/orvane-cli-exit-status.sh"
    VERBATIM)
  set(man_includes_orvane-cli "${cli_exit_status}")
  set(man_includes_orvane)
  macro(orvane_man_page name target description)
    set(page "${pkg_out}/${name}.1")
    set(includes "${ORVANE_PACKAGING_DIR}/man/${name}.h2m" ${man_includes_${name}})
    list(TRANSFORM includes PREPEND "--include=" OUTPUT_VARIABLE include_options)
    add_custom_command(
      OUTPUT "${page}.gz"
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ORVANE_SOURCE_DATE_EPOCH}
              QT_QPA_PLATFORM=offscreen ORVANE_CLI=$<TARGET_FILE:orvane-cli>
              ${ORVANE_HELP2MAN} --no-info --no-discard-stderr ${include_options}
              --name=${description} --output=${page} ${ARGN}
      COMMAND ${ORVANE_GZIP} -9nf "${page}"
      DEPENDS ${target} ${includes} "${ORVANE_PACKAGING_DIR}/man/orvane-cli-help.sh"
      VERBATIM)
    list(APPEND man_pages "${page}.gz")
  endmacro()
  orvane_man_page(orvane-cli orvane-cli "configure Tolvo contactless card readers from the command line"
                  "${ORVANE_PACKAGING_DIR}/man/orvane-cli-help.sh")
  if(TARGET orvane)
    orvane_man_page(orvane orvane "window to configure Tolvo contactless card readers"
                    "$<TARGET_FILE:orvane>")
  endif()
  # The completion beside the pages, where a source build's user finds it.
  configure_file("${ORVANE_PACKAGING_DIR}/bash-completion/orvane-cli"
                 "${pkg_out}/bash-completion/orvane-cli" COPYONLY)
  add_custom_target(orvane_manuals ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES "${ORVANE_PACKAGING_DIR}/bash-completion/orvane-cli"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

if(ORVANE_PACKAGE)

  # changelog.Debian and the upstream changelog, compressed as Debian policy asks (gzip -9n:
  # no name or time stamp inside, so the bytes depend on the text alone).
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} "${ORVANE_SOURCE_DATE_EPOCH}")
  string(TIMESTAMP ORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  configure_file("${ORVANE_PACKAGING_DIR}/debian/changelog.Debian.in"
                 "${pkg_out}/changelog.Debian" @ONLY)
  configure_file("${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${pkg_out}/changelog" COPYONLY)
  add_custom_command(
    OUTPUT "${pkg_out}/changelog.Debian.gz" "${pkg_out}/changelog.gz"
    COMMAND ${ORVANE_GZIP} -9nkf "${pkg_out}/changelog.Debian" "${pkg_out}/changelog"
    DEPENDS "${pkg_out}/changelog.Debian" "${pkg_out}/changelog"
    VERBATIM)

  add_custom_target(orvane_package_docs ALL
    DEPENDS "${pkg_out}/changelog.Debian.gz" "${pkg_out}/changelog.gz")

  install(FILES "${ORVANE_PACKAGING_DIR}/debian/copyright"
                "${pkg_out}/changelog.Debian.gz" "${pkg_out}/changelog.gz"
          DESTINATION ${ORVANE_DOC_DIR})
endif()

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-packaging.cmake)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "${ORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration tool for Tolvo contactless card readers")
set(CPACK_PACKAGE_DESCRIPTION "\
Orvane lists the Tolvo card readers attached by USB, sets the pause a reader
leaves between the key strokes it types, and loads configuration scripts
(text files of SEND lines) into a reader. A script is checked as a whole
before the first request, so a bad script never half-configures a reader.

This package holds the Qt 6 window (orvane), the command-line tool for
scripts and integrators (orvane-cli, with JSON output, serial readers and
a report trace), a built-in reader emulator for trying both without a
reader, and a udev rule that lets the logged-in user open readers without
root.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvane.example.org")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${ORVANE_PACKAGING_DIR}/debian/postinst" "${ORVANE_PACKAGING_DIR}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
find_program(ORVANE_DPKG dpkg)
if(ORVANE_DPKG)
  execute_process(COMMAND ${ORVANE_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

include(CPack)
