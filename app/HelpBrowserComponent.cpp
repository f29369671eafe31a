/*
 * Shows a help page in a web view, or a text with the page's location when no web engine is
 * available. The browser is created late: parentHierarchyChanged() follows the top-level window,
 * componentVisibilityChanged() hears that window being shown, and openBrowser() then builds the
 * view and loads the page, once. The component therefore has to be in its window before the window
 * is shown.
 */
#include "app/HelpBrowserComponent.h"

namespace vimo
{

namespace
{
// Installed beside the program; as a file URL, so spaces in the path are escaped.
juce::String pageLocation (const char* name)
{
    const auto page = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getChildFile ("resources")
                          .getChildFile (name);
    return juce::URL (page).toString (false);
}
} // namespace

// Built during static initialisation, so static initialisers in other files must not rely on these
// two.
const juce::String helpPageLocation = pageLocation ("index.html");
const juce::String releaseNotesPageLocation = pageLocation ("release_notes.html");

HelpBrowserComponent::HelpBrowserComponent (const juce::String& pageUrl, bool engineAvailable)
    : webEngineAvailable (engineAvailable), url (pageUrl)
{
    setName ("Help Browser");
    if (! webEngineAvailable)
    {
        const auto file = juce::URL (url).getLocalFile();
        fallbackText = juce::translate ("The web view needs WebKitGTK, which is not installed.") + "\n\n" +
                       juce::translate ("The page can be opened in any web browser:") + "\n" +
                       (file != juce::File() ? file.getFullPathName() : url);
    }
    setSize (800, 600);
}

HelpBrowserComponent::~HelpBrowserComponent()
{
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);
}

void HelpBrowserComponent::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    if (window == watchedWindow.getComponent())
        return;
    if (watchedWindow != nullptr)
        watchedWindow->removeComponentListener (this);
    // Without a parent the component is its own top level; listening to itself is ruled out here.
    watchedWindow = window != this ? window : nullptr;
    if (watchedWindow != nullptr)
        watchedWindow->addComponentListener (this);
}

void HelpBrowserComponent::componentVisibilityChanged (juce::Component& window)
{
    if (window.isVisible())
        openBrowser();
}

void HelpBrowserComponent::openBrowser()
{
    if (browser != nullptr || ! webEngineAvailable)
        return;
    // The default options unload the page while the browser is hidden.
    browser = std::make_unique<juce::WebBrowserComponent>();
    addAndMakeVisible (*browser);
    // Adding a child does not change this component's size, so without this call the browser would
    // keep empty bounds.
    resized();
    browser->goToURL (url);
}

bool HelpBrowserComponent::isWebEngineAvailable()
{
    // The same libraries, by the same names, that the framework's web view opens.
    juce::DynamicLibrary webKit, gtk;
    // Opened as a test only: both libraries are released again when the locals go out of scope.
    return webKit.open ("libwebkit2gtk-4.0.so") && gtk.open ("libgtk-3.so");
}

void HelpBrowserComponent::paint (juce::Graphics& g)
{
    if (browser != nullptr)
        return;
    // With an engine available the text was never filled in, so nothing shows before the browser
    // opens.
    g.setColour (juce::Colours::white);
    g.setFont (15.0f);
    g.drawFittedText (fallbackText, getLocalBounds().reduced (20), juce::Justification::centred, 8);
}

void HelpBrowserComponent::resized()
{
    if (browser != nullptr)
        browser->setBounds (10, 10, getWidth() - 20, getHeight() - 20);
}

} // namespace vimo
