# The ELF reader and the disassembler, and the disassembler's differential
# test against objdump on a few seeds (skipped without the cross tools;
# difftest/run.sh --disasm runs more).
add_executable(elfdis_tests ${CMAKE_CURRENT_LIST_DIR}/elf_tests.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/disasm_tests.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/ElfBuilder.h)
target_link_libraries(elfdis_tests PRIVATE elf disasm GTest::gtest_main)
target_compile_options(elfdis_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(elfdis_tests)

find_package(Python3 QUIET COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME disasm_difftest
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/disasm_diff.py
                     --runner $<TARGET_FILE:tarnwick-run>
                     --work ${CMAKE_BINARY_DIR}/disasm-diff-work 1-6)
else()
    add_test(NAME disasm_difftest COMMAND sh -c "echo 'disasm_difftest: skipped, missing python3'; exit 77")
endif()
set_tests_properties(disasm_difftest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
