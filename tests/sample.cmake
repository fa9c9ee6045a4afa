# The built-in bouncing-ball sample: its listing, its run from the window's
# defaults, and the rebuild of the listing from sample/ (skipped without the
# RISC-V tools).
add_executable(sample_tests sample_program_tests.cpp sample_rebuild_tests.cpp)
target_link_libraries(sample_tests PRIVATE machine loader core Qt6::Core GTest::gtest_main)
target_compile_options(sample_tests PRIVATE ${TARNWICK_WARNINGS})
target_compile_definitions(sample_tests PRIVATE
    TARNWICK_RUN="$<TARGET_FILE:tarnwick-run>"
    TARNWICK_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/sample"
    TARNWICK_SAMPLE_LISTING="${PROJECT_SOURCE_DIR}/sample/ball.lst")
add_dependencies(sample_tests tarnwick-run)
gtest_discover_tests(sample_tests DISCOVERY_TIMEOUT 30)
