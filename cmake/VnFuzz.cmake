# vn_add_fuzzer(name SOURCES... LIBS...): a libFuzzer target. Its seed and regression inputs live
# in fuzz/corpus/<name>/ in the source tree; scripts/run-tests runs every target for a bounded time.
function(vn_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()
