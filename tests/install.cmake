# The installed tree: cmake --install into a temporary prefix, the files a
# desktop and the Debian package need, and the validators where installed.
add_test(NAME install
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_check.sh
                 ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
set_tests_properties(install PROPERTIES TIMEOUT 120)
