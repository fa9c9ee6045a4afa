# The examples' notes, the user guide and the README: every console block in them is run
# with the built tarnwick-run and must print what the text says. Where the
# cross compiler is missing, the sections that build C are skipped (77).
file(GLOB TARNWICK_EXAMPLE_NOTES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*/README.md)
foreach(note IN LISTS TARNWICK_EXAMPLE_NOTES ITEMS ${PROJECT_SOURCE_DIR}/docs/guide.md
                                                  ${PROJECT_SOURCE_DIR}/README.md)
    get_filename_component(folder ${note} DIRECTORY)
    get_filename_component(name ${folder} NAME)
    set(test example_${name})
    if(name STREQUAL "docs")
        set(test guide)
    elseif(note STREQUAL "${PROJECT_SOURCE_DIR}/README.md")
        set(test readme)
    endif()
    add_test(NAME ${test}
             COMMAND bash ${PROJECT_SOURCE_DIR}/examples/check.sh
                     --runner $<TARGET_FILE:tarnwick-run> ${note} ${CMAKE_BINARY_DIR}/examples-work/${test})
    set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
