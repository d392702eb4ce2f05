# Debian packages with CPack, from the same install rules as `make install`: "kestovar" carries the
# service component and needs no GUI library; "vantrel" carries the desktop component;
# "vantrel-help" the help pages, which the desktop program opens and every log links to. `make
# package` configures a Release build with the prefix /usr for it.
set(doc_files ${PROJECT_BINARY_DIR}/packaging/doc)
file(MAKE_DIRECTORY ${doc_files})
add_custom_command(OUTPUT ${doc_files}/changelog.gz
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/data/debian/changelog > ${doc_files}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
  VERBATIM)
add_custom_target(package-changelog ALL DEPENDS ${doc_files}/changelog.gz)

# Debian wants the copyright file and the changelog in each package's documentation folder.
foreach(pair "service;kestovar" "desktop;vantrel" "help;vantrel-help")
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES data/debian/copyright ${doc_files}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

# The maintainer scripts must carry these exact names.
set(scripts ${PROJECT_BINARY_DIR}/packaging/service)
file(MAKE_DIRECTORY ${scripts})
foreach(script postinst prerm postrm)
  file(COPY_FILE ${PROJECT_SOURCE_DIR}/data/debian/kestovar.${script} ${scripts}/${script} ONLY_IF_DIFFERENT)
  file(CHMOD ${scripts}/${script} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel maintainers")
set(CPACK_PACKAGE_CONTACT "Vantrel maintainers <maintainers@users.noreply.c-seed-363abbc7.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's first description line is its own synopsis: CPack puts the project's summary in
# front of it unless the summary is CPack's own default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL service help)
if(VANTREL_GUI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME kestovar)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "headless system monitor with HTML and CSV logs
kestovar samples the machine's performance counters (processor time,
memory, swap, processes, threads, disk space and time, network traffic,
sessions and many more) at a fixed interval and logs them as HTML or CSV,
kept below a size limit, as the systemd service Vantrel or in a console.

The service is installed disabled and runs as a dynamic user without
capabilities. This package needs no GUI library; the desktop programs are
in the package vantrel.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_RECOMMENDS vantrel-help)
# HTTPS for the endpoint loads libssl at run time, only when a certificate is configured, so
# dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_SERVICE_PACKAGE_SUGGESTS libssl3)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA "${scripts}/postinst;${scripts}/prerm;${scripts}/postrm")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME vantrel)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "vantrel-help (= ${PROJECT_VERSION})")
# Without the Wayland plugin Qt has no platform in a Wayland session that lacks Xwayland.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "kestovar, xscreensaver, libssl3")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "system monitor with a windrose diagram
Vantrel shows the machine's load on a radial diagram: one axis per counter,
the current, average and maximal values as three closed lines, and a red
circle between each counter's normal and critical range. It makes and edits
monitoring profiles and logs them as HTML or CSV.

lumidra is the matching screen saver, for XScreenSaver, xss-lock or
xautolock.")
set(CPACK_DEBIAN_HELP_PACKAGE_NAME vantrel-help)
set(CPACK_DEBIAN_HELP_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_HELP_PACKAGE_SECTION doc)
set(CPACK_DEBIAN_HELP_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_HELP_DESCRIPTION "help pages of the Vantrel system monitor
The HTML help of Vantrel, the desktop system monitor, and of its logs: how to
make a profile, choose counters, read the windrose and the HTML and CSV logs.
The logs that Vantrel and kestovar write link to these pages.")
include(CPack)
