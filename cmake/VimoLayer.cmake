# The build's one vocabulary: a library per folder, a test binary per test
# folder, a benchmark binary per benchmark folder, and a loop that adds every
# subfolder with a CMakeLists.txt. Sources are picked up by glob so that a new
# class needs no edit here; CONFIGURE_DEPENDS re-globs on every build.
#
# Without the JUCE layers (VIMO_BUILD_APPLICATION=OFF) a target whose
# dependencies are not in the build leaves its whole folder out, so a folder
# above the stack needs no switch of its own. The helpers are macros for that
# reason: their return() ends the calling folder's CMakeLists.txt.

# Sets `out` to those of the named dependencies that are not targets (yet),
# when the JUCE layers are left out; always empty otherwise, where CMake
# resolves names at generate time and any order works.
function(vimo_missing_dependencies out)
    set(missing)
    if(NOT VIMO_BUILD_APPLICATION)
        foreach(dependency ${ARGN})
            if(NOT TARGET ${dependency})
                list(APPEND missing ${dependency})
            endif()
        endforeach()
    endif()
    set(${out} "${missing}" PARENT_SCOPE)
endfunction()

# Ends the calling folder's CMakeLists.txt when a dependency of `target` is
# missing (see above).
macro(vimo_leave_out_unless_built target)
    vimo_missing_dependencies(VIMO_MISSING ${ARGN})
    if(VIMO_MISSING)
        message(STATUS "Left out without the JUCE layers: ${target} (needs ${VIMO_MISSING})")
        return()
    endif()
endmacro()

# The folder's own .cpp and .h files, less those named in EXCLUDE.
function(vimo_folder_sources out)
    file(GLOB sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    foreach(name ${ARGN})
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
    endforeach()
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# vimo_add_layer(<target> DEPENDS <libraries...> [EXCLUDE <files...>])
# One static library per folder; EXCLUDE keeps a program's main out of it.
function(vimo_add_layer_now target)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    vimo_folder_sources(sources ${ARG_EXCLUDE})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE vimo_warnings)
endfunction()

macro(vimo_add_layer target)
    cmake_parse_arguments(VIMO_LAYER "" "" "DEPENDS;EXCLUDE" ${ARGN})
    vimo_leave_out_unless_built(${target} ${VIMO_LAYER_DEPENDS})
    vimo_add_layer_now(${target} ${ARGN})
endmacro()

# vimo_add_test_binary(<target> [USES_DISPLAY] [MAIN JUCE|GTEST] DEPENDS <libraries...> [SOURCES <files...>])
# A test binary per test folder, registered test by test with ctest.
# MAIN JUCE runs the tests under a message manager on the test's own thread;
# MAIN GTEST is GoogleTest's plain main. Without MAIN, a binary that links the
# JUCE test support gets the JUCE main and any other the plain one.
# USES_DISPLAY: the binary opens windows. All such tests share one X server,
# and a JUCE process can die on an X error when another process's window
# vanishes under it, so they take the display one at a time.
function(vimo_add_test_binary_now target)
    cmake_parse_arguments(ARG "USES_DISPLAY" "MAIN" "DEPENDS;SOURCES" ${ARGN})
    vimo_folder_sources(sources)
    add_executable(${target} ${sources} ${ARG_SOURCES})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vimo_warnings GTest::gtest GTest::gmock)
    if(ARG_MAIN STREQUAL "JUCE")
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp")
        target_link_libraries(${target} PRIVATE vimo_juce)
    else()
        target_link_libraries(${target} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${target} PRIVATE
        VIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VIMO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    set(properties TIMEOUT 120 ENVIRONMENT "VIMO_TEST=1")
    if(ARG_USES_DISPLAY)
        list(APPEND properties RESOURCE_LOCK x_display)
    endif()
    # Parameterised cases are named by their name generators alone.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()

macro(vimo_add_test_binary target)
    cmake_parse_arguments(VIMO_TEST "USES_DISPLAY" "MAIN" "DEPENDS;SOURCES" ${ARGN})
    if(NOT VIMO_TEST_MAIN)
        if(vimo_test_support IN_LIST VIMO_TEST_DEPENDS)
            set(VIMO_TEST_MAIN JUCE)
        else()
            set(VIMO_TEST_MAIN GTEST)
        endif()
    elseif(NOT VIMO_TEST_MAIN MATCHES "^(JUCE|GTEST)$")
        message(FATAL_ERROR "${target}: MAIN is JUCE or GTEST, not ${VIMO_TEST_MAIN}")
    endif()
    set(VIMO_TEST_NEEDS ${VIMO_TEST_DEPENDS})
    if(VIMO_TEST_MAIN STREQUAL "JUCE")
        list(APPEND VIMO_TEST_NEEDS vimo_juce)
    endif()
    vimo_leave_out_unless_built(${target} ${VIMO_TEST_NEEDS})
    set(VIMO_TEST_ARGUMENTS DEPENDS ${VIMO_TEST_DEPENDS} SOURCES ${VIMO_TEST_SOURCES} MAIN ${VIMO_TEST_MAIN})
    if(VIMO_TEST_USES_DISPLAY)
        list(APPEND VIMO_TEST_ARGUMENTS USES_DISPLAY)
    endif()
    vimo_add_test_binary_now(${target} ${VIMO_TEST_ARGUMENTS})
endmacro()

# vimo_add_benchmark(<target> DEPENDS <libraries...>)
# One benchmark binary per benchmark folder; not part of the test run.
function(vimo_add_benchmark_now target)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    vimo_folder_sources(sources)
    add_executable(${target} ${sources})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} vimo_warnings benchmark::benchmark)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bench")
endfunction()

macro(vimo_add_benchmark target)
    cmake_parse_arguments(VIMO_BENCH "" "" "DEPENDS" ${ARGN})
    vimo_leave_out_unless_built(${target} ${VIMO_BENCH_DEPENDS})
    vimo_add_benchmark_now(${target} ${ARGN})
endmacro()

# Adds every subfolder of `folder` that has a CMakeLists.txt, in name order,
# searching on through those without one (tests/chordplex/runtime); a folder
# below one that has a CMakeLists.txt is that one's own business.
function(vimo_add_subfolders folder)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS "${folder}/*/CMakeLists.txt")
    set(folders)
    foreach(list ${lists})
        get_filename_component(child "${list}" DIRECTORY)
        list(APPEND folders "${child}")
    endforeach()
    list(SORT folders)
    set(added)
    foreach(child ${folders})
        set(nested FALSE)
        foreach(parent ${added})
            string(FIND "${child}/" "${parent}/" at)
            if(at EQUAL 0)
                set(nested TRUE)
            endif()
        endforeach()
        if(NOT nested)
            add_subdirectory("${child}")
            list(APPEND added "${child}")
        endif()
    endforeach()
endfunction()
