#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The about page; its content comes with the about window itself.
class AboutComponent : public juce::Component
{
public:
    AboutComponent();
    ~AboutComponent() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

} // namespace vimo
