# Differential test against qemu-riscv32: a fixed handful of random programs
# and the C programs. Skipped when python3, the cross tools or qemu are missing.
find_package(Python3 QUIET COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME difftest
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/difftest.py
                     --runner $<TARGET_FILE:tarnwick-run>
                     --work ${CMAKE_BINARY_DIR}/difftest-work --jobs 2 1-8)
else()
    add_test(NAME difftest COMMAND sh -c "echo 'difftest: skipped, missing python3'; exit 77")
endif()
set_tests_properties(difftest PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS 2)
