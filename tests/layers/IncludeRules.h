#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vimo::test
{

// Which folder of the tree may include which. Each layer includes itself and
// the layers below it; tests, benchmarks and tools work at the level of what
// they test or drive and may include that and what lies below it, never a
// layer above; no layer includes a test, benchmark or tool.
class IncludeRules
{
public:
    struct Violation
    {
        std::string source; // from the tree's root
        int line = 0;       // 0: the source's folder itself has no row
        std::string header; // as written in the #include
        std::string reason;
    };

    // Empty when `source` (a path from the tree's root) may include `header`,
    // as written in its #include; otherwise why it may not.
    static std::string check (const std::string& source, const std::string& header);

    // Every #include of every C++ source in the tree's own folders.
    static std::vector<Violation> scan (const std::filesystem::path& root);
};

} // namespace vimo::test
