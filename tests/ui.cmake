# The window, driven headless through Qt Test: clicks, keys, and the widgets read back.
if(TARGET ui)
    add_executable(ui_tests
        ${CMAKE_CURRENT_LIST_DIR}/ui_harness.h
        ${CMAKE_CURRENT_LIST_DIR}/ui_main.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_platform_tests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_window_tests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_load_tests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_exec_tests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_views_tests.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ui_badinput_tests.cpp)
    target_link_libraries(ui_tests PRIVATE ui Qt6::Test GTest::gtest)
    # ui_harness.h is ours, not a uic output.
    set_target_properties(ui_tests PROPERTIES AUTOUIC OFF)
    target_compile_options(ui_tests PRIVATE ${TARNWICK_WARNINGS})
    gtest_discover_tests(ui_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()

# The same window on a real X server, where Xvfb is installed: start-up, the
# ball's moves and a timer-driven run through the xcb platform.
find_program(XVFB_RUN xvfb-run)
if(TARGET ui AND XVFB_RUN)
    add_test(NAME ui_tests_on_x
             COMMAND ${XVFB_RUN} -a env QT_QPA_PLATFORM=xcb $<TARGET_FILE:ui_tests>
                     --gtest_filter=StartUp.*:Video.*:RunLoop.TheTimerDrivesARunToItsEnd:BadInput.StopStepAndResetHammeredDuringARun)
    set_tests_properties(ui_tests_on_x PROPERTIES TIMEOUT 300 ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan-x11.supp")
endif()
