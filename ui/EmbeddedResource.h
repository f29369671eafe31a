#pragma once

#include <cstddef>

namespace vimo
{

// One file built into the program (see cmake/VimoEmbedFiles.cmake).
struct EmbeddedResource
{
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

// Ends with an entry whose name is null. Any thread; read only.
extern const EmbeddedResource embeddedResources[];

} // namespace vimo
