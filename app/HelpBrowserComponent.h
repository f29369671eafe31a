#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace vimo
{

// The installed help and release-notes pages as the web view's addresses,
// built once when the program starts.
extern const juce::String helpPageLocation;
extern const juce::String releaseNotesPageLocation;

// A page of the help or the release notes in the platform's web view, with a
// 10-pixel margin. The web view (and its child process) is made when the
// window first shows; where the web engine is missing a short text stands in
// its place. Message thread only.
class HelpBrowserComponent : public juce::Component, private juce::ComponentListener
{
public:
    // Message thread. The page loads once the window shows.
    explicit HelpBrowserComponent (const juce::String& pageUrl, bool webEngineAvailable = isWebEngineAvailable());
    ~HelpBrowserComponent() override;

    // Whether the library the web view loads at run time is there.
    static bool isWebEngineAvailable();

    const juce::String& getUrl() const noexcept { return url; }
    juce::WebBrowserComponent* getBrowser() const noexcept { return browser.get(); }
    const juce::String& getFallbackText() const noexcept { return fallbackText; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Message thread. Makes the web view and loads the page, once.
    void openBrowser();

private:
    void componentVisibilityChanged (juce::Component&) override;

    const bool webEngineAvailable;
    juce::Component::SafePointer<juce::Component> watchedWindow;
    juce::String url, fallbackText;
    std::unique_ptr<juce::WebBrowserComponent> browser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpBrowserComponent)
};

} // namespace vimo
