#pragma once

#include "engine/CheckedFileWriter.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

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
    // A larger file is unreadable: the framework's reader takes quadratic time.
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr int autoSaveDelayMs = 3000;

    // Message thread. Reads the settings file at its usual place; a failed
    // save shows a warning box.
    StoredSettings();
    // Message thread. Reads the given settings file (tests use a temporary
    // one, and may give the writer and the delay of the saves that follow a change).
    explicit StoredSettings (const juce::File& settingsFile, CheckedFileWriter writer = CheckedFileWriter{},
                             int saveDelayMs = autoSaveDelayMs);
    // Message thread. Flushes once more.
    ~StoredSettings();

    // $XDG_CONFIG_HOME/VIMO/VIMO.settings, or ~/.config/VIMO/VIMO.settings.
    static juce::File getDefaultSettingsFile();
    // The framework's own saving is off: it ignores short writes on a full
    // disk, so every save goes through save() instead.
    static juce::PropertiesFile::Options getOptions();
    // Where an unreadable settings file is kept aside (VIMO.settings.bad).
    static juce::File getSetAsideFile (const juce::File& settingsFile);

    // Message thread. Writes the recent files, the key mappings (while the
    // command manager exists) and the swatches, then saves what changed.
    void flush();

    // Message thread. Writes the properties file, when it has unsaved
    // changes, through the checked writer. False when that failed: the file
    // on disk stays as it was, and the first failure after a save that
    // worked is logged and handed to onSaveFailure.
    bool save();
    std::function<void (const juce::String& message)> onSaveFailure;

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
    class AutoSave;

    void loadSwatchColours();
    void saveSwatchColours();
    void dropValuesTheParserCannotTake();

    CheckedFileWriter writer;
    bool saveFailureReported = false;
    std::unique_ptr<AutoSave> autoSave;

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
