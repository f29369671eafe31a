#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vimo
{

// Opens web pages with xdg-open, the address passed as one argument (no shell).
// The opener runs detached and is reaped, so no dead child is left behind;
// a missing or failing opener is silent. Message thread.
class WebLink
{
public:
    // False when no process could be started (or the address is empty); a
    // missing or failing opener is not reported.
    static bool open (const juce::URL& url);

    // A hyperlink button that opens its address this way.
    class Button : public juce::HyperlinkButton
    {
    public:
        Button (const juce::String& text, const juce::URL& url) : juce::HyperlinkButton (text, url) {}

    protected:
        void clicked() override { open (getURL()); }
    };
};

} // namespace vimo
