# The example programs that talk (examples/run.sh): each run through
# tarnwick-run with its input, its output and exit status compared with the
# files beside it; the C ones built with tarnwick-cc first (skipped, 77,
# without the cross compiler and picolibc).
foreach(example hello sum hello-c sum-c)
    add_test(NAME program_${example}
             COMMAND bash ${PROJECT_SOURCE_DIR}/examples/run.sh
                     --bin $<TARGET_FILE_DIR:tarnwick-run>
                     ${PROJECT_SOURCE_DIR}/examples/${example}
                     ${CMAKE_BINARY_DIR}/examples-work/program-${example})
    set_tests_properties(program_${example} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
