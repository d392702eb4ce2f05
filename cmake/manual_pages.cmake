# Manual pages, written in scdoc and turned into compressed roff at build time, into
# <build>/man/manN/ so that MANPATH can point there before anything is installed.
find_program(SCDOC scdoc REQUIRED)
find_program(GZIP gzip REQUIRED)

# vantrel_manual_page(NAME SECTION COMPONENT)
function(vantrel_manual_page name section component)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.scd)
  set(folder ${PROJECT_BINARY_DIR}/man/man${section})
  set(page ${folder}/${name}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    # In two steps, so that a page scdoc refuses fails the build instead of compressing nothing.
    COMMAND ${SCDOC} < ${source} > ${folder}/${name}.${section}
    COMMAND ${GZIP} -9nf ${folder}/${name}.${section}
    DEPENDS ${source}
    COMMENT "Manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(man-${name} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endfunction()

vantrel_manual_page(kestovar 8 service)
vantrel_manual_page(vantrel-profile 5 service)
if(VANTREL_GUI)
  vantrel_manual_page(Vantrel 1 desktop)
  vantrel_manual_page(lumidra 6 desktop)
endif()
