# The packages, both named after the one version (project(VERSION)):
#   natively   the Debian package orvale_<version>_<arch>.deb, made by CPack's
#              DEB generator from the install rules (cmake/KsInstall.cmake):
#              `cmake --build <dir> --target package`
#   on Windows the installer orvale-<version>-x86.msi, made by msitools'
#              wixl from packaging/windows/orvale.wxs over an installed copy
#              of the build: `cmake --build <dir> --target msi`
# scripts/package builds both with the package presets and gathers them in
# build/packages/.

set(KS_PACKAGE_NAME orvale)
set(KS_PACKAGE_MAINTAINER "Kestrune Orvale maintainers <orvale@kestrune.example>" CACHE STRING
    "the Maintainer of the Debian package")
set(KS_PACKAGE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/packages)

if(WIN32)
  find_program(KS_WIXL wixl)
  find_program(KS_MSIBUILD msibuild)
  set(stage ${CMAKE_BINARY_DIR}/msi-stage)  # SourceDir of the .wxs
  set(msi ${KS_PACKAGE_OUTPUT_DIR}/${KS_PACKAGE_NAME}-${CMAKE_PROJECT_VERSION}-x86.msi)
  set(KS_MSI_FILE ${msi} CACHE INTERNAL "the Windows installer")
  set(wxs ${KS_PACKAGING_SOURCE_DIR}/windows/orvale.wxs)
  set(environment ${KS_PACKAGING_SOURCE_DIR}/windows/AddToPath.sql)
  if(KS_WIXL AND KS_MSIBUILD)
    add_custom_target(msi
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
      COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage}
              --component ${KS_INSTALL_COMPONENT} --strip
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KS_PACKAGE_OUTPUT_DIR}
      # wixl looks for each file by a path relative to where it runs.
      COMMAND ${KS_WIXL} --arch x86 -D SourceDir=msi-stage -D Version=${CMAKE_PROJECT_VERSION}
              -o ${msi}.tmp ${wxs}
      # wixl has no Environment element: the row that appends the
      # installed folder to the system's PATH (and takes it away on
      # uninstall) and the two actions that do it are added with SQL.
      COMMAND ${CMAKE_COMMAND} -DMSIBUILD=${KS_MSIBUILD} -DMSI=${msi}.tmp -DSQL=${environment}
              -P ${KS_PACKAGING_SOURCE_DIR}/windows/RunMsiSql.cmake
      COMMAND ${CMAKE_COMMAND} -E rename ${msi}.tmp ${msi}
      DEPENDS ${wxs} ${environment}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      COMMENT "Building ${msi}"
      VERBATIM)
    add_dependencies(msi ${KS_INSTALLED_PROGRAMS} ${KS_INSTALLED_LIBRARIES} ${KS_INSTALLED_SERVICES})
  else()
    add_custom_target(msi
      COMMAND ${CMAKE_COMMAND} -E echo "the Windows installer needs wixl and msibuild (Debian packages wixl, msitools)"
      COMMAND ${CMAKE_COMMAND} -E false)
  endif()
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${CMAKE_PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrune")
set(CPACK_PACKAGE_CONTACT ${KS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "carries GPIB interface settings between machines")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "orvale carries the settings of a computer's GPIB interfaces (boards)
between the live system, portable configurations (.kce) and configuration
template files, through the KS-488.2 provider module ksGPIBpc.pce: it
exports boards, imports them with the module's pairing of source and
destination boards, keeps a backup of what each import, export and
restore replaces, and restores it.
.
The package holds the program, the module with its language satellites,
and the libraries the module loads: the GPIB driver's configuration
library, the allocator, the configuration services with their store, and
the Win32 subset they run on.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_OUTPUT_FILE_PREFIX ${KS_PACKAGE_OUTPUT_DIR})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${CMAKE_PROJECT_NAME};${KS_INSTALL_COMPONENT};/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies on the system's libraries come from dpkg-shlibdeps; the
# package's own libraries lie in its private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The machine's registry file is a conffile: an administrator's changes
# (a policy value, say) survive upgrades, and purge removes it. The one
# maintainer script, postrm, takes orvale's lock files away on purge.
file(WRITE ${KS_PACKAGING_BINARY_DIR}/conffiles "${KS_INSTALLED_REGISTRY_FILE}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${KS_PACKAGING_BINARY_DIR}/conffiles ${KS_PACKAGING_SOURCE_DIR}/linux/postrm)

include(CPack)
