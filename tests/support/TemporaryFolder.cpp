#include "tests/support/TemporaryFolder.h"

#include <unistd.h>

namespace vimo::test
{

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  // ctest runs test processes side by side: the pid keeps their folders apart.
                  .getNonexistentChildFile ("vimo-test-" + juce::String ((int) getpid()) + "-", "", false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder() { folder.deleteRecursively(); }

} // namespace vimo::test
