# What `cmake --install` puts in place, and the Debian package CPack makes of
# it (`make package`). The files come from data/, man/ and packaging/.
include(GNUInstallDirs)

set(TARNWICK_APP_ID org.simpletarnwick.Tarnwick)
set(TARNWICK_PACKAGE simple-tarnwick)
set(TARNWICK_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${TARNWICK_PACKAGE})

install(TARGETS tarnwick tarnwick-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/${TARNWICK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TARNWICK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES data/icons/tarnwick.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES LICENSE DESTINATION ${TARNWICK_DOCDIR} RENAME copyright)

# Man pages (with the project's version filled in) and the changelog go
# gzipped, as Debian's policy asks; -n leaves out the name and time stamp so
# that two builds give the same package.
set(TARNWICK_GZIPPED)
function(tarnwick_install_gzipped file destination)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${file})
    add_custom_command(OUTPUT ${source}.gz COMMAND gzip -9nkf ${source} DEPENDS ${source} VERBATIM)
    install(FILES ${source}.gz DESTINATION ${destination})
    set(TARNWICK_GZIPPED ${TARNWICK_GZIPPED} ${source}.gz PARENT_SCOPE)
endfunction()
foreach(page tarnwick.1 tarnwick-run.1 tarnwick-cc.1)
    configure_file(man/${page} man/${page} @ONLY)
    tarnwick_install_gzipped(man/${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(packaging/changelog packaging/changelog COPYONLY)
tarnwick_install_gzipped(packaging/changelog ${TARNWICK_DOCDIR})
add_custom_target(compressed_docs ALL DEPENDS ${TARNWICK_GZIPPED})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TARNWICK_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The Simple Tarnwick developers")
# LEAD: the project's real contact address, here and in packaging/changelog.
set(CPACK_PACKAGE_CONTACT "The Simple Tarnwick developers <tarnwick@simpletarnwick.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of a 32-bit RISC-V processor for teaching")
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Simple Tarnwick simulates an RV32IM core for people who teach and learn"
    "how a processor runs a program. Its window steps or runs a program while"
    "it shows the registers, the current instruction, a live memory dump and a"
    "small memory-mapped video port that moves a ball."
    "The headless runner, tarnwick-run, runs the same programs from scripts,"
    "for grading and for tests.")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What tarnwick-cc runs.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS
    "gcc-riscv64-unknown-elf, binutils-riscv64-unknown-elf, picolibc-riscv64-unknown-elf")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
