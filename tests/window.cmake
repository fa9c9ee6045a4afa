# The window, driven headless through Qt Test: clicks, keys, and the widgets read back.
add_executable(window_tests
    ${CMAKE_CURRENT_LIST_DIR}/window_harness.h
    ${CMAKE_CURRENT_LIST_DIR}/window_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_platform_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_layout_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_load_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_exec_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_views_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_badinput_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_files_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_debugger_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_console_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_grading_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_where_tests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_history_tests.cpp)
target_link_libraries(window_tests PRIVATE ui Qt6::Test GTest::gtest)
target_compile_options(window_tests PRIVATE ${TARNWICK_WARNINGS})
# The entry itself is run too: what it does without a display.
target_compile_definitions(window_tests PRIVATE TARNWICK_WINDOW="$<TARGET_FILE:tarnwick>"
    TARNWICK_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data"
    PROJECT_VERSION="${PROJECT_VERSION}"
    TARNWICK_RUN="$<TARGET_FILE:tarnwick-run>" TARNWICK_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(window_tests tarnwick tarnwick-run)
gtest_discover_tests(window_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The same window on a real X server, where Xvfb is installed: start-up, fonts
# and painting, keys, focus and menus, the ball's moves and timer-driven runs
# through the xcb platform.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
    set(ON_X StartUp.*:Focus.*:KeyFilter.*:Grids.*:Video.*:Keys.*:Breakpoint.*:Changes.*
             RunLoop.TheTimerDrivesARunToItsEnd:RunLoop.AStopBetweenTicksEndsTheRunAtOnce
             RunLoop.FocusGoesToStopDuringARunAndBackToRunAfter
             BadInput.StopStepAndResetHammeredDuringARun Console.* Where.* Editor.* History.*)
    list(JOIN ON_X ":" ON_X)
    add_test(NAME window_tests_on_x
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb
                     $<TARGET_FILE:window_tests> --gtest_filter=${ON_X})
    set_tests_properties(window_tests_on_x PROPERTIES TIMEOUT 300 ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-x11.supp")
endif()
