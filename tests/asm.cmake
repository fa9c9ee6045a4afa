# The built-in assembler: its tests, and the dump driver the differential
# test against GNU as runs.
add_executable(asm_dump ${CMAKE_CURRENT_LIST_DIR}/asm_dump.cpp)
target_link_libraries(asm_dump PRIVATE assembler)
target_compile_options(asm_dump PRIVATE ${TARNWICK_WARNINGS})

add_executable(asm_tests ${CMAKE_CURRENT_LIST_DIR}/asm_tests.cpp)
target_link_libraries(asm_tests PRIVATE assembler GTest::gtest_main)
target_compile_options(asm_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(asm_tests)

# Against GNU as and ld: a handful of generated programs, the compilers'
# output and the bad lines. Skipped when python3 or the cross tools are
# missing; difftest/asm/run.sh runs as many seeds as asked.
find_package(Python3 QUIET COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME asm_difftest
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/asm/asm_diff.py
                     --dump $<TARGET_FILE:asm_dump>
                     --work ${CMAKE_BINARY_DIR}/asm-difftest-work --jobs 2 1-20)
else()
    add_test(NAME asm_difftest COMMAND sh -c "echo 'asm difftest: skipped, missing python3'; exit 77")
endif()
set_tests_properties(asm_difftest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS 2)
# The same programs in RARS' and Venus' dialects: the same images as in GNU as's.
if(Python3_Interpreter_FOUND)
    add_test(NAME asm_difftest_dialects
             COMMAND ${CMAKE_COMMAND} -E env ASM_DUMP_DIALECTS=1
                     $<TARGET_FILE:Python3::Interpreter> ${PROJECT_SOURCE_DIR}/difftest/asm/asm_diff.py
                     --dump $<TARGET_FILE:asm_dump>
                     --work ${CMAKE_BINARY_DIR}/asm-difftest-dialects-work --jobs 2 1-20)
    set_tests_properties(asm_difftest_dialects
                         PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS 2)
endif()

add_executable(asm_macro_tests ${CMAKE_CURRENT_LIST_DIR}/asm_macro_tests.cpp)
target_link_libraries(asm_macro_tests PRIVATE assembler GTest::gtest_main)
target_compile_options(asm_macro_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(asm_macro_tests)

add_executable(asm_dialect_tests ${CMAKE_CURRENT_LIST_DIR}/asm_dialect_tests.cpp)
target_link_libraries(asm_dialect_tests PRIVATE assembler machine GTest::gtest_main)
target_compile_options(asm_dialect_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(asm_dialect_tests)
