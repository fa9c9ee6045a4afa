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
