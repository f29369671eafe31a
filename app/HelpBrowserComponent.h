#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// A page shown from a file URL; the browser itself comes with the help window.
class HelpBrowserComponent : public juce::Component
{
public:
    explicit HelpBrowserComponent (const juce::String& pageUrl);
    ~HelpBrowserComponent() override;

    const juce::String& getUrl() const noexcept { return url; }

    void paint (juce::Graphics&) override;

private:
    juce::String url;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBrowserComponent)
};

} // namespace vimo
