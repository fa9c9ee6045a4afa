# The grading library's tests, and the runner's --test end to end.
add_executable(grading_tests grading_tests.cpp)
target_link_libraries(grading_tests PRIVATE grading GTest::gtest_main)
target_compile_options(grading_tests PRIVATE ${TARNWICK_WARNINGS})
target_compile_definitions(grading_tests PRIVATE TARNWICK_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
gtest_discover_tests(grading_tests)

# What Gradescope's autograder does (examples/grading/gradescope), and the
# example class graded at once, every results file checked against the schema.
add_test(NAME grading_gradescope
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/gradescope_check.sh $<TARGET_FILE:tarnwick-run>
                 ${CMAKE_BINARY_DIR}/gradescope-work)

add_executable(grading_runner_tests grading_runner_tests.cpp)
target_link_libraries(grading_runner_tests PRIVATE Qt6::Core GTest::gtest_main)
target_compile_options(grading_runner_tests PRIVATE ${TARNWICK_WARNINGS})
target_compile_definitions(grading_runner_tests PRIVATE TARNWICK_RUN="$<TARGET_FILE:tarnwick-run>")
add_dependencies(grading_runner_tests tarnwick-run)
gtest_discover_tests(grading_runner_tests)
