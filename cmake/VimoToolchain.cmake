# Linker, sanitizers and the warning set for our own code.

find_program(VIMO_LLD ld.lld)
if(VIMO_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(VIMO_ASAN AND VIMO_TSAN)
    message(FATAL_ERROR "VIMO_ASAN and VIMO_TSAN cannot be combined")
endif()
if(VIMO_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VIMO_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Applied to every target of ours, never to the JUCE modules.
add_library(vimo_warnings INTERFACE)
target_compile_options(vimo_warnings INTERFACE
    -Wall -Wextra -Werror $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Wno-missing-field-initializers)

find_package(Threads REQUIRED)
