# The grading library's tests, and the runner's --test end to end.
add_executable(grading_tests grading_tests.cpp)
target_link_libraries(grading_tests PRIVATE grading GTest::gtest_main)
target_compile_options(grading_tests PRIVATE ${TARNWICK_WARNINGS})
gtest_discover_tests(grading_tests)
