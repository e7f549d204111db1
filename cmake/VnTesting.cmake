include(GoogleTest)

# Whether any of the libraries hands Qt's compile flags on (directly or through the libraries it
# links publicly); links only for the linker ($<LINK_ONLY:...>) hand nothing on.
function(_vn_compiles_with_qt out)
    set(pending ${ARGN})
    set(seen)
    while(pending)
        list(POP_FRONT pending lib)
        if(lib MATCHES "^Qt6::")
            set(${out} TRUE PARENT_SCOPE)
            return()
        endif()
        if(lib IN_LIST seen OR NOT TARGET ${lib})
            continue()
        endif()
        list(APPEND seen ${lib})
        get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
        if(links)
            foreach(link IN LISTS links)
                if(NOT link MATCHES "\\$<")
                    list(APPEND pending ${link})
                endif()
            endforeach()
        endif()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# vn_use_test_pch(target QAPP|LIBS...): the test program reuses the precompiled header of its kind
# (tests/support): the one with the widgets for a program with a QApplication, else the one with
# Qt Core or the Qt-free one, by what the libraries bring. A header built with other flags is
# refused (-Winvalid-pch, an error under VN_WERROR), so a wrong pick shows in the build.
function(vn_use_test_pch name)
    if("${ARGV1}" STREQUAL "QAPP")
        set(host vn_qtgtest_main)
    else()
        _vn_compiles_with_qt(qt ${ARGN})
        if(qt)
            set(host vn_testpch_core)
        else()
            set(host vn_testpch_plain)
        endif()
    endif()
    target_precompile_headers(${name} REUSE_FROM ${host})
    # The moc file of a test program is almost always empty: loading the header would cost more
    # than it saves.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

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
        vn_use_test_pch(${name} QAPP)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
        vn_use_test_pch(${name} ${ARG_LIBS})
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
