#include "app/StoredSettings.h"

#include "app/CommandTable.h"
#include "engine/VimoDocument.h"

#include <atomic>
#include <cstdlib>

namespace vimo
{

namespace
{
const juce::uint32 defaultSwatches[StoredSettings::numSwatches] = {
    0xff0000ff, 0xff808080, 0xff008000, 0xffff0000, 0xffffff00, 0xfff0f8ff, 0xfffaebd7, 0xff00ffff,
    0xff7fffd4, 0xfff0ffff, 0xfff5f5dc, 0xffffe4c4, 0xffffebcd, 0xff8a2be2, 0xffa52a2a, 0xffdeb887,
    0xff5f9ea0, 0xff7fff00, 0xffd2691e, 0xffff7f50, 0xff6495ed, 0xfffff8dc, 0xffdc143c, 0xff00ffff,
};

juce::String swatchKey (int index)
{
    return "swatchColour" + juce::String (index);
}

bool hasHexDigit (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::getHexDigitValue (*p) >= 0)
            return true;
    return false;
}

std::atomic<StoredSettings*> installedSettings{nullptr};
} // namespace

StoredSettings* getStoredSettings() noexcept
{
    return installedSettings.load (std::memory_order_acquire);
}

void setStoredSettings (StoredSettings* settings) noexcept
{
    installedSettings.store (settings, std::memory_order_release);
}

juce::PropertiesFile* getGlobalProperties() noexcept
{
    auto* settings = getStoredSettings();
    return settings != nullptr ? settings->getProperties() : nullptr;
}

juce::Colour StoredSettings::getDefaultSwatchColour (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numSwatches) ? juce::Colour (defaultSwatches[index])
                                                         : juce::Colours::transparentBlack;
}

juce::PropertiesFile::Options StoredSettings::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "VIMO";
    options.filenameSuffix = "settings";
    options.folderName = "VIMO";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

juce::File StoredSettings::getDefaultSettingsFile()
{
    // The framework's own choice on this platform is a folder in the home
    // directory; the desktop convention is the user's configuration folder.
    juce::File base;
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (xdg);
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    const auto options = getOptions();
    return base.getChildFile (options.folderName).getChildFile (options.applicationName + "." + options.filenameSuffix);
}

StoredSettings::StoredSettings() : StoredSettings (getDefaultSettingsFile()) {}

StoredSettings::StoredSettings (const juce::File& settingsFile)
{
    propertyFiles.clear();
    propertyFiles.add (new juce::PropertiesFile (settingsFile, getOptions()));

    recentFiles.restoreFromString (getProperties()->getValue ("recentFiles"));
    recentFiles.removeNonExistentFiles();

    loadSwatchColours();
    VimoDocument::setRecentFilesList (&recentFiles);
}

StoredSettings::~StoredSettings()
{
    VimoDocument::setRecentFilesList (nullptr);
    flush();
}

void StoredSettings::flush()
{
    auto* props = getProperties();

    props->setValue ("recentFiles", recentFiles.toString());

    if (commandManager != nullptr)
    {
        props->removeValue ("keyMappings");
        if (const auto keys = commandManager->getKeyMappings()->createXml (true))
            props->setValue ("keyMappings", keys.get());
    }

    saveSwatchColours();

    for (int i = propertyFiles.size(); --i >= 0;)
        propertyFiles.getUnchecked (i)->saveIfNeeded();
}

void StoredSettings::loadSwatchColours()
{
    swatchColours.clear();

    for (int i = 0; i < numSwatches; ++i)
    {
        const auto fallback = getDefaultSwatchColour (i);
        const auto text = getProperties()->getValue (swatchKey (i), fallback.toString());

        // Text with no hex digit at all is damage, not a colour someone chose.
        swatchColours.add (hasHexDigit (text) ? juce::Colour::fromString (text) : fallback);
    }
}

void StoredSettings::saveSwatchColours()
{
    for (int i = 0; i < swatchColours.size(); ++i)
        getProperties()->setValue (swatchKey (i), swatchColours.getUnchecked (i).toString());
}

//==============================================================================
StoredSettings::ColourSelectorWithSwatches::ColourSelectorWithSwatches (int flags, int edgeGap, int gap,
                                                                        StoredSettings* s)
    : juce::ColourSelector (flags, edgeGap, gap), settings (s != nullptr ? s : getStoredSettings())
{
}

int StoredSettings::ColourSelectorWithSwatches::getNumSwatches() const
{
    return settings != nullptr ? settings->swatchColours.size() : 0;
}

juce::Colour StoredSettings::ColourSelectorWithSwatches::getSwatchColour (int index) const
{
    if (settings == nullptr || ! juce::isPositiveAndBelow (index, settings->swatchColours.size()))
        return juce::Colours::transparentBlack;
    return settings->swatchColours.getUnchecked (index);
}

void StoredSettings::ColourSelectorWithSwatches::setSwatchColour (int index, const juce::Colour& newColour)
{
    if (settings == nullptr || index < 0)
        return;

    if (index < settings->swatchColours.size())
        settings->swatchColours.set (index, newColour);
    else
        settings->swatchColours.add (newColour);
}

} // namespace vimo
