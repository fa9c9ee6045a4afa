# The environment calls against qemu-riscv32 and qemu-system-riscv32
# -semihosting on a few seeds (difftest/calls/run.sh runs more). Skipped when
# python3, the cross compiler with picolibc or either qemu is missing.
find_package(Python3 QUIET COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
    add_test(NAME difftest_calls
             COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/difftest/calls/calls_diff.py
                     --runner $<TARGET_FILE:tarnwick-run> --cc ${CMAKE_BINARY_DIR}/cli/tarnwick-cc
                     --work ${CMAKE_BINARY_DIR}/calls-difftest-work --jobs 2 1-3)
else()
    add_test(NAME difftest_calls COMMAND sh -c "echo 'difftest_calls: skipped, missing python3'; exit 77")
endif()
set_tests_properties(difftest_calls PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 PROCESSORS 2)
