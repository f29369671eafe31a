# JUCE's modules, compiled once into one static library that the application,
# the tests and the benchmarks all link, so no binary ever holds two copies of
# juce_core and every translation unit sees the same settings.

find_package(JUCE 7.0.5 CONFIG)
if(NOT JUCE_FOUND)
    message(FATAL_ERROR "JUCE 7.0.5 was not found (Debian: juce-modules-source). "
        "-DVIMO_BUILD_APPLICATION=OFF builds the ChordPlex stack and its tools without it.")
endif()
find_package(PkgConfig REQUIRED)

# JUCE's own CMake only looks these up; without them configure succeeds and the
# compile fails much later, so fail here with a clear message instead.
pkg_check_modules(VIMO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    webkit2gtk-4.0 gtk+-x11-3.0 alsa freetype2 libpng libjpeg)

add_library(vimo_juce STATIC)
target_link_libraries(vimo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags)

target_compile_definitions(vimo_juce
    PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=1
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_JACK=0
        JUCE_ALSA=1
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_APPLICATION_NAME_STRING="VIMO"
        JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    INTERFACE
        $<TARGET_PROPERTY:vimo_juce,COMPILE_DEFINITIONS>)
target_include_directories(vimo_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:vimo_juce,INCLUDE_DIRECTORIES>)
target_link_libraries(vimo_juce PUBLIC PkgConfig::VIMO_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS})
# JUCE's own sources are not ours to keep warning-free.
target_compile_options(vimo_juce PRIVATE -w)

# oscpack ships no CMake config of its own.
find_path(OSCPACK_INCLUDE_DIR oscpack/osc/OscOutboundPacketStream.h REQUIRED)
find_library(OSCPACK_LIBRARY oscpack REQUIRED)
add_library(oscpack::oscpack UNKNOWN IMPORTED)
set_target_properties(oscpack::oscpack PROPERTIES
    IMPORTED_LOCATION "${OSCPACK_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${OSCPACK_INCLUDE_DIR}/oscpack")
