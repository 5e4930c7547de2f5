# What `cmake --install` puts in place: everything a user runs, laid out as
# in the build's bin/ folder, so that each part finds the others as it does
# there (orvale loads ksGPIBpc.pce beside itself, the module imports the
# driver's and the allocator's libraries from its own folder, the services
# libraries lie in ovs/ and natively find ovsstore.dll one folder up).
#
# Natively (the Debian package installs with the prefix /usr; <libdir> is
# then lib/<multiarch>, such as lib/x86_64-linux-gnu):
#   <libdir>/orvale/             orvale, the module, its satellites, the
#                                stand-in libraries, libwinposix.so
#   <libdir>/orvale/ovs/         ovs.dll, ovsutils.dll
#   bin/orvale                   a symbolic link to <libdir>/orvale/orvale
#   share/man/man1/orvale.1.gz, share/bash-completion/completions/orvale,
#   share/doc/orvale/            README.md, copyright, changelog.gz
#   <sysconfdir>/ksposix/HKEY_LOCAL_MACHINE.reg
#                                the machine's registry file, naming
#                                <libdir>/orvale/ovs/ as the services' folder
#   <localstatedir>/lib/orvale/  the live system's default store folder
# (with the prefix /usr, <sysconfdir> is /etc and <localstatedir> /var).
#
# On Windows (the installer maps the prefix to Program Files\Kestrune\Orvale):
#   orvale.exe, the module, its satellites and the stand-in libraries; ovs\
#   with ovs.dll, ovsutils.dll and a copy of ovsstore.dll; README.md,
#   copyright.txt and licences\ (the copyright files of what is linked in).
#   The installer itself writes the services' folder into HKLM.

include(GNUInstallDirs)

set(KS_INSTALL_COMPONENT orvale)

if(WIN32)
  set(KS_INSTALL_PROGRAM_DIR .)
  set(KS_INSTALL_DOC_DIR .)
else()
  # With the prefix /usr on Debian, /usr/lib/<multiarch>/orvale: a private
  # folder of one architecture, which no library search of the system
  # looks into.
  set(KS_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/orvale)
  set(KS_INSTALL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvale)
  # /etc and /var for the prefix /usr (as GNUInstallDirs has them), else
  # folders under the prefix, which `cmake --install --prefix` moves along.
  foreach(dir SYSCONFDIR LOCALSTATEDIR)
    set(KS_INSTALL_FULL_${dir} ${CMAKE_INSTALL_FULL_${dir}})
    cmake_path(IS_PREFIX CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_FULL_${dir}}" NORMALIZE under_prefix)
    if(under_prefix)
      set(KS_INSTALL_${dir} ${CMAKE_INSTALL_${dir}})
    else()
      set(KS_INSTALL_${dir} ${CMAKE_INSTALL_FULL_${dir}})
    endif()
  endforeach()
endif()
set(KS_INSTALL_SERVICES_DIR ${KS_INSTALL_PROGRAM_DIR}/ovs)

set(KS_PACKAGING_SOURCE_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KS_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KS_PACKAGING_BINARY_DIR})

# The program, the module with its satellites, and the stand-ins it loads.
set(KS_INSTALLED_PROGRAMS orvale)
set(KS_INSTALLED_LIBRARIES ksGPIBpc ksGPIBpcjpn ksGPIBpckor ksGPIBpcchs brivtel kspalu ovsstore)
if(NOT WIN32)
  list(APPEND KS_INSTALLED_LIBRARIES winposix)
endif()
set(KS_INSTALLED_SERVICES ovs ovsutils)

install(TARGETS ${KS_INSTALLED_PROGRAMS} ${KS_INSTALLED_LIBRARIES}
        RUNTIME DESTINATION ${KS_INSTALL_PROGRAM_DIR} COMPONENT ${KS_INSTALL_COMPONENT}
        LIBRARY DESTINATION ${KS_INSTALL_PROGRAM_DIR} COMPONENT ${KS_INSTALL_COMPONENT}
        # Import libraries are for building against the DLLs: never installed.
        ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
install(TARGETS ${KS_INSTALLED_SERVICES}
        LIBRARY DESTINATION ${KS_INSTALL_SERVICES_DIR} COMPONENT ${KS_INSTALL_COMPONENT})

if(WIN32)
  # The services' folder holds its own copy of the store library, as in
  # the build (Windows looks for a library's imports in its own folder).
  install(TARGETS ovsstore
          RUNTIME DESTINATION ${KS_INSTALL_SERVICES_DIR} COMPONENT ${KS_INSTALL_COMPONENT})
else()
  # The build gives the services libraries "$ORIGIN/.." (ovsstore.dll one
  # folder up); the installed ones keep it. Every other binary has
  # "$ORIGIN" (cmake/KsBuild.cmake).
  foreach(services IN LISTS KS_INSTALLED_SERVICES)
    set_target_properties(${services} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/..")
  endforeach()

  # bin/orvale: a relative symbolic link into the private folder. orvale
  # finds its folder through /proc/self/exe and the loader expands $ORIGIN
  # from it too, both of which name the link's target, so the program
  # behaves as if started from its private folder.
  file(RELATIVE_PATH program_link_target
       ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
       ${CMAKE_INSTALL_PREFIX}/${KS_INSTALL_PROGRAM_DIR}/orvale)
  file(CREATE_LINK ${program_link_target} ${KS_PACKAGING_BINARY_DIR}/orvale SYMBOLIC)
  install(FILES ${KS_PACKAGING_BINARY_DIR}/orvale
          DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${KS_INSTALL_COMPONENT})

  # The machine's registry file of the POSIX layer (a conffile of the
  # Debian package): HKLM\Software\Kestrune\Orvale "SelfRegisteredOvsPath"
  # names the installed services' folder, with its trailing separator, so
  # the installed orvale needs no registry of its own.
  set(KS_INSTALLED_SERVICES_FOLDER ${CMAKE_INSTALL_PREFIX}/${KS_INSTALL_SERVICES_DIR}/)
  configure_file(${KS_PACKAGING_SOURCE_DIR}/linux/HKEY_LOCAL_MACHINE.reg.in
                 ${KS_PACKAGING_BINARY_DIR}/HKEY_LOCAL_MACHINE.reg @ONLY)
  set(KS_INSTALLED_REGISTRY_FILE ${KS_INSTALL_FULL_SYSCONFDIR}/ksposix/HKEY_LOCAL_MACHINE.reg)
  install(FILES ${KS_PACKAGING_BINARY_DIR}/HKEY_LOCAL_MACHINE.reg
          DESTINATION ${KS_INSTALL_SYSCONFDIR}/ksposix
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
          COMPONENT ${KS_INSTALL_COMPONENT})

  # The folder of the live system's default store (/var/lib/orvale).
  install(DIRECTORY DESTINATION ${KS_INSTALL_LOCALSTATEDIR}/lib/orvale
          COMPONENT ${KS_INSTALL_COMPONENT})

  # The manual page names the installed private folder.
  set(KS_INSTALLED_PROGRAM_FOLDER ${CMAKE_INSTALL_PREFIX}/${KS_INSTALL_PROGRAM_DIR}/)
  configure_file(${KS_PACKAGING_SOURCE_DIR}/linux/orvale.1.in ${KS_PACKAGING_BINARY_DIR}/orvale.1 @ONLY)
  # It and the changelog go in compressed, as Debian has them (gzip -n: no
  # name or time inside, so the bytes are reproducible).
  find_program(KS_GZIP gzip REQUIRED)
  set(compressed "")
  foreach(pair "${KS_PACKAGING_BINARY_DIR}/orvale.1;orvale.1.gz"
               "${KS_PACKAGING_SOURCE_DIR}/linux/changelog;changelog.gz")
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${KS_PACKAGING_BINARY_DIR}/${output}
      COMMAND ${KS_GZIP} -9 -n -c ${source} > ${KS_PACKAGING_BINARY_DIR}/${output}
      DEPENDS ${source}
      COMMENT "Compressing ${output}")
    list(APPEND compressed ${KS_PACKAGING_BINARY_DIR}/${output})
  endforeach()
  add_custom_target(ks_compressed_documents ALL DEPENDS ${compressed})
  install(FILES ${KS_PACKAGING_BINARY_DIR}/orvale.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${KS_INSTALL_COMPONENT})
  install(FILES ${KS_PACKAGING_SOURCE_DIR}/linux/orvale.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME orvale COMPONENT ${KS_INSTALL_COMPONENT})
  install(FILES ${KS_PACKAGING_BINARY_DIR}/changelog.gz
          DESTINATION ${KS_INSTALL_DOC_DIR} COMPONENT ${KS_INSTALL_COMPONENT})
  # What lintian is told to accept, each with its reason.
  install(FILES ${KS_PACKAGING_SOURCE_DIR}/linux/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME orvale COMPONENT ${KS_INSTALL_COMPONENT})
endif()

# The README and the licences.
install(FILES ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${KS_INSTALL_DOC_DIR} COMPONENT ${KS_INSTALL_COMPONENT})
if(WIN32)
  install(FILES ${KS_PACKAGING_SOURCE_DIR}/copyright
          DESTINATION ${KS_INSTALL_DOC_DIR} RENAME copyright.txt COMPONENT ${KS_INSTALL_COMPONENT})
  # What else every binary carries: the header-only libraries and the
  # compiler's run-time libraries linked in statically, each with the
  # copyright file of its Debian package.
  set(KS_DEBIAN_DOC_DIR /usr/share/doc CACHE PATH "where Debian keeps each package's copyright file")
  foreach(pair "nlohmann-json3-dev;nlohmann-json" "libcli11-dev;cli11"
               "gcc-mingw-w64-base;gcc-runtime" "mingw-w64-i686-dev;mingw-w64-runtime")
    list(GET pair 0 package)
    list(GET pair 1 name)
    # Without it the build and its tests still run; the installer, which
    # lists the file, cannot be made.
    if(NOT EXISTS ${KS_DEBIAN_DOC_DIR}/${package}/copyright)
      message(WARNING "${KS_DEBIAN_DOC_DIR}/${package}/copyright not found (package ${package}): "
                      "the Windows installer cannot be built")
      continue()
    endif()
    install(FILES ${KS_DEBIAN_DOC_DIR}/${package}/copyright DESTINATION licences
            RENAME ${name}.txt COMPONENT ${KS_INSTALL_COMPONENT})
  endforeach()
else()
  install(FILES ${KS_PACKAGING_SOURCE_DIR}/copyright
          DESTINATION ${KS_INSTALL_DOC_DIR} COMPONENT ${KS_INSTALL_COMPONENT})
endif()
