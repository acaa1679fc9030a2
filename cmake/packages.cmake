# SPDX-License-Identifier: MIT
# The packages cpack makes: three Debian packages, one per install component,
# and one .tar.gz of the whole install. Included at the top level only.
#
# A Debian development package holds the static archive and the .so link to
# the shared library of its runtime package, so the packages come from a
# shared build, which builds the archive too, installed under /usr, which
# gives the multiarch library directory: the package preset
# (cmake --workflow --preset package). Any other build's cpack says so.

get_target_property(soversion qera_libmc SOVERSION)
if(NOT TARGET qera_libmc_static OR NOT CMAKE_INSTALL_LIBDIR STREQUAL "lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    # An empty list of generators, so that cpack stops after the message (with
    # none at all it would go on to say that none is given); its status is 1.
    file(WRITE ${PROJECT_BINARY_DIR}/CPackConfig.cmake
         "set(CPACK_GENERATOR \"\")\n"
         "message(FATAL_ERROR \"qera_libmc: the packages are made by a shared build installed under /usr "
         "(BUILD_SHARED_LIBS=ON, CMAKE_INSTALL_PREFIX=/usr): cmake --workflow --preset package. "
         "This build has BUILD_SHARED_LIBS=${BUILD_SHARED_LIBS} and CMAKE_INSTALL_LIBDIR=${CMAKE_INSTALL_LIBDIR}.\")\n")
    return()
endif()

# Debian names: no underscore, and the runtime package named after the
# soname (libqera_libmc.so.0.6: libqera-libmc0.6).
set(deb_runtime libqera-libmc${soversion})
set(deb_dev libqera-libmc-dev)
set(deb_tools qera-libmc-tools)
set(deb_revision 1)
# The date of this version, for its changelog entry: a fixed one, so that a
# rebuild makes the same packages.
set(release_date "Fri, 18 Dec 2026 12:00:00 +0000")
set(maintainer "qera_libmc authors <qera-libmc@users.noreply.invalid>")

# Each package's /usr/share/doc/<package>: the licence as a machine-readable
# copyright file and the Debian changelog; the development package also has
# README.md with CHANGELOG.md and the documents it links to. They are
# installed with their component only (EXCLUDE_FROM_ALL): a plain install has
# README.md, LICENSE, CHANGELOG.md and doc/ in its doc directory instead.
set(doc ${PROJECT_BINARY_DIR}/debian-doc)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE ${doc}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: qera_libmc
Upstream-Contact: ${maintainer}

Files: *
Copyright: 2026 the qera_libmc authors
License: Expat
 ${licence}
")
file(WRITE ${doc}/changelog.Debian
"qera-libmc (${PROJECT_VERSION}-${deb_revision}) unstable; urgency=medium

  * Version ${PROJECT_VERSION}.

 -- ${maintainer}  ${release_date}
")
execute_process(COMMAND gzip -9nf ${doc}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
foreach(component runtime dev tools)
    install(FILES ${doc}/copyright ${doc}/changelog.Debian.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_${component}}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_dev}
        COMPONENT dev EXCLUDE_FROM_ALL)
list(TRANSFORM QERA_LIBMC_DOCS PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE docs)
install(FILES ${docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${deb_dev}/doc
        COMPONENT dev EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME qera_libmc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the qera_libmc authors")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
# Empty, so that each package's description begins with its own synopsis
# (cpack would put this one before it).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

# The .tar.gz is the whole install, as cmake --install makes it; the .debs
# are one per component.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(about "qera_libmc computes the principal square root of a double-precision
complex value with the special values and floating-point flags of ISO C's
Annex G (csqrt_scalar), the same root correctly rounded in every rounding
mode (csqrt_cr_scalar), and its single-precision sibling, correctly rounded
in every rounding mode too (csqrtf_scalar), all callable from C and from
C++.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "scalar complex square root library for x86-64
${about}
.
This package holds the shared library.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "scalar complex square root library for x86-64 (development files)
${about}
.
This package holds the header, the static library, the CMake and
pkg-config modules, and the documentation.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "command-line complex square root of qera_libmc
${about}
.
This package holds csqrt, which prints the square root of a complex number
bit for bit, computed by any of the three, with the floating-point flags
that the call raised.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${deb_revision})
set(CPACK_DEBIAN_PACKAGE_SOURCE qera-libmc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# csqrt needs the shared library of the runtime package, which is not
# installed yet: dpkg-shlibdeps finds it in the build tree.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/src)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${deb_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The shared library is in a directory of ld.so's cache: dpkg runs ldconfig
# once after it is unpacked.
file(WRITE ${doc}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${doc}/triggers)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${deb_dev})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${deb_tools})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION math)
include(CPack)
