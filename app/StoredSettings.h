#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace vimo
{

// The user's own settings, kept in one properties file: window layout and view
// flags, start-up and detection preferences, recent files, the 24 colour
// swatches and the key mappings. Message thread, except that any thread may
// read values through the properties file (it has its own lock).
class StoredSettings
{
public:
    static constexpr int numSwatches = 24;

    // Message thread. Reads the settings file at its usual place.
    StoredSettings();
    // Message thread. Reads the given settings file (tests use a temporary one).
    explicit StoredSettings (const juce::File& settingsFile);
    // Message thread. Flushes once more.
    ~StoredSettings();

    // $XDG_CONFIG_HOME/VIMO/VIMO.settings, or ~/.config/VIMO/VIMO.settings.
    static juce::File getDefaultSettingsFile();
    static juce::PropertiesFile::Options getOptions();

    // Message thread. Writes the recent files, the key mappings (while the
    // command manager exists) and the swatches, then saves what changed.
    void flush();

    // Message thread.
    juce::PropertiesFile* getProperties() const noexcept { return propertyFiles.getFirst(); }

    static juce::Colour getDefaultSwatchColour (int index) noexcept;

    // A colour selector whose swatch row shows, and edits, the stored swatches.
    class ColourSelectorWithSwatches : public juce::ColourSelector
    {
    public:
        // Message thread. Without stored settings it shows no swatches.
        explicit ColourSelectorWithSwatches (int flags = (showAlphaChannel | showColourAtTop | showSliders |
                                                          showColourspace),
                                             int edgeGap = 4, int gapAroundColourSpaceComponent = 7,
                                             StoredSettings* settings = nullptr);

        int getNumSwatches() const override;
        juce::Colour getSwatchColour (int index) const override;
        void setSwatchColour (int index, const juce::Colour& newColour) override;

    private:
        StoredSettings* const settings;
    };

    juce::RecentlyOpenedFilesList recentFiles;
    juce::Array<juce::Colour> swatchColours;
    juce::OwnedArray<juce::PropertiesFile> propertyFiles;

private:
    void loadSwatchColours();
    void saveSwatchColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StoredSettings)
};

// Message thread (and readers of the properties from any thread). Null before
// the application creates its stored settings.
StoredSettings* getStoredSettings() noexcept;
juce::PropertiesFile* getGlobalProperties() noexcept;

// Message thread. The application installs its stored settings, and clears
// them before they go; tests install their own.
void setStoredSettings (StoredSettings* settings) noexcept;

} // namespace vimo
