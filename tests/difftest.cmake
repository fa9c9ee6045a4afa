# Differential tests against qemu-riscv32: a fixed handful of random programs
# and the C programs, from listings (difftest) and from ELF files that both
# sides run with their data (difftest_elf). Skipped when python3, the cross
# tools or qemu are missing.
find_package(Python3 QUIET COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME difftest
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/difftest.py
                     --runner $<TARGET_FILE:tarnwick-run>
                     --work ${CMAKE_BINARY_DIR}/difftest-work --jobs 2 1-8)
    add_test(NAME difftest_elf
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/difftest.py --elf
                     --runner $<TARGET_FILE:tarnwick-run>
                     --work ${CMAKE_BINARY_DIR}/difftest-work --jobs 2 1-4)
else()
    foreach(test difftest difftest_elf)
        add_test(NAME ${test} COMMAND sh -c "echo '${test}: skipped, missing python3'; exit 77")
    endforeach()
endif()
set_tests_properties(difftest difftest_elf PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS 2)
