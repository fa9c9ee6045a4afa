# Programs built with tarnwick-cc on the machine (skipped without the cross
# compiler and picolibc).
add_executable(cc_tests ${CMAKE_CURRENT_LIST_DIR}/cc_tests.cpp)
target_link_libraries(cc_tests PRIVATE machine elf GTest::gtest_main)
target_compile_options(cc_tests PRIVATE ${TARNWICK_WARNINGS})
target_compile_definitions(cc_tests PRIVATE TARNWICK_CC="${CMAKE_BINARY_DIR}/cli/tarnwick-cc")
add_dependencies(cc_tests tarnwick-cc)
gtest_discover_tests(cc_tests)

# The wrapper's own logic with a stand-in compiler: needs no toolchain.
add_test(NAME tarnwick_cc_wrapper
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/cc_wrapper_check.sh ${CMAKE_BINARY_DIR}/cli/tarnwick-cc)
