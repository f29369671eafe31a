# One static library per folder. Sources are picked up by glob so that a new
# class needs no edit here; CONFIGURE_DEPENDS re-globs on every build.
function(vimo_add_layer target)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE vimo_warnings)
endfunction()

# A test binary per layer, registered test by test with ctest.
# USES_DISPLAY: the binary opens windows. All such tests share one X server,
# and a JUCE process can die on an X error when another process's window
# vanishes under it, so they take the display one at a time.
function(vimo_add_test_binary target)
    cmake_parse_arguments(ARG "USES_DISPLAY" "" "DEPENDS;SOURCES" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_executable(${target} ${sources} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vimo_warnings GTest::gtest GTest::gmock)
    target_compile_definitions(${target} PRIVATE
        VIMO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    set(properties TIMEOUT 120 ENVIRONMENT "VIMO_TEST=1")
    if(ARG_USES_DISPLAY)
        list(APPEND properties RESOURCE_LOCK x_display)
    endif()
    # Parameterised cases are named by their name generators alone.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
