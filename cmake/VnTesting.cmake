include(GoogleTest)

# vn_add_gtest(name [QAPP] [LABEL label] SOURCES... LIBS...): a GoogleTest executable registered
# test by test. QAPP gives it a main() that creates a QApplication (offscreen) before the tests
# run; LABEL gives its tests a ctest label (realtime: calls through the virtual modems; engine:
# the engine and component tests, which scripts/run-tests --tsan runs under ThreadSanitizer).
function(vn_add_gtest name)
    cmake_parse_arguments(ARG "QAPP" "LABEL" "SOURCES;LIBS" ${ARGN})
    set(label_property)
    if(ARG_LABEL)
        set(label_property LABELS ${ARG_LABEL})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QAPP)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} vn_qtgtest_main)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    gtest_discover_tests(${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        # One value per property: a ';' inside a value would be taken as a list separator here.
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
                   ENVIRONMENT_MODIFICATION "VN_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}"
                   ${label_property}
        DISCOVERY_TIMEOUT 60)
endfunction()

# vn_add_qtest(name SOURCES... LIBS...): a Qt Test executable run offscreen as one test.
function(vn_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
