# The instruction table the assembler and the disassembler share.
add_executable(isa_tests ${CMAKE_CURRENT_LIST_DIR}/isa_tests.cpp)
target_link_libraries(isa_tests PRIVATE isa GTest::gtest_main)
target_compile_options(isa_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(isa_tests)
