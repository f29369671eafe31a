#pragma once

#include "app/WebLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// The about page: logo, name and version, the maker's notice and website, the
// frameworks it is built on and "ok". Fixed layout, no state. Message thread only.
class AboutComponent : public juce::Component, public juce::Button::Listener
{
public:
    AboutComponent();
    ~AboutComponent() override;

    static const char* const noticeLine;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Label& getVersionLabel() noexcept { return versionLabel; }
    WebLink::Button& getLink() noexcept { return link; }

private:
    WebLink::Button link;
    juce::Label versionLabel{"new label", "1.3.0"};
    juce::TextButton okButton;
    juce::Label nameLabel{"new label", "VIMO"};
    juce::Image logo, chordPlexLogo;
    std::unique_ptr<juce::Drawable> juceLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

} // namespace vimo
