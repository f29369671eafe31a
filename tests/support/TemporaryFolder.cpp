#include "tests/support/TemporaryFolder.h"

#include <unistd.h>

namespace vimo::test
{

TemporaryFolder::TemporaryFolder()
{
    // Tests run as parallel processes: a name checked for absence could be
    // taken by another process before it is created, so make it unique.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;
    do
        folder = temp.getChildFile ("vimo-test-" + juce::String ((int)::getpid()) + "-" +
                                    juce::String::toHexString (random.nextInt64()));
    while (folder.exists());
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

} // namespace vimo::test
