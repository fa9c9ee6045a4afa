# The built-in assembler: its tests, and the dump driver the differential
# test against GNU as runs.
add_executable(asm_dump ${CMAKE_CURRENT_LIST_DIR}/asm_dump.cpp)
target_link_libraries(asm_dump PRIVATE assembler)
target_compile_options(asm_dump PRIVATE ${TARNWICK_WARNINGS})
