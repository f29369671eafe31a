/*
 * Loads one properties file, screens it before the framework parses it, and writes it back through
 * the checked writer. Construction follows a fixed order: an unreadable file is moved aside, the
 * properties are parsed, damaged values are dropped, and then the recent files and swatches are
 * taken into memory. Those two live outside the properties until flush() copies them back, while
 * AutoSave watches the properties themselves and saves after a quiet delay. Both routes end in
 * save(), which writes only when the properties are marked as changed. A global pointer that owns
 * nothing gives other code access to the installed settings.
 */
#include "app/StoredSettings.h"

#include "app/CommandTable.h"
#include "engine/VimoDocument.h"
#include "engine/XmlSafetyCheck.h"

#include <atomic>
#include <cstdlib>

namespace vimo
{

namespace
{
// The values are ARGB with full alpha. Raising numSwatches without adding entries here would
// compile and leave the extra ones zero, which is transparent.
const juce::uint32 defaultSwatches[StoredSettings::numSwatches] = {
    0xff0000ff, 0xff808080, 0xff008000, 0xffff0000, 0xffffff00, 0xfff0f8ff, 0xfffaebd7, 0xff00ffff,
    0xff7fffd4, 0xfff0ffff, 0xfff5f5dc, 0xffffe4c4, 0xffffebcd, 0xff8a2be2, 0xffa52a2a, 0xffdeb887,
    0xff5f9ea0, 0xff7fff00, 0xffd2691e, 0xffff7f50, 0xff6495ed, 0xfffff8dc, 0xffdc143c, 0xff00ffff,
};

// Loading and saving both build their keys here (index 0 gives swatchColour0), so changing the
// prefix would orphan the colours users have already stored.
juce::String swatchKey (int index)
{
    return "swatchColour" + juce::String (index);
}

// One digit is enough: "xyz" and empty text fail, but "red" passes because of its e and d.
bool hasHexDigit (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (juce::CharacterFunctions::getHexDigitValue (*p) >= 0)
            return true;
    return false;
}

// The length is counted in bytes, not characters, so that text outside ASCII is checked to its
// end.
bool isSafeXml (const juce::String& text)
{
    return XmlSafetyCheck::isSafe (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// A file the framework's reader could choke on (too large, nested too deep,
// not UTF-8, not XML) moves aside, so the next save cannot overwrite it.
// The file to read instead: the same path, free now, or, when the file
// cannot be moved, one that does not exist.
juce::File setAsideIfUnreadable (const juce::File& settingsFile)
{
    // A missing file is the normal first start, so it is neither logged nor moved.
    if (! settingsFile.existsAsFile())
        return settingsFile;
    // The size is tested first, so an oversized file is not read at all. A file of exactly
    // maxFileBytes still passes.
    if (settingsFile.getSize() <= StoredSettings::maxFileBytes &&
        XmlSafetyCheck::readFile (settingsFile, StoredSettings::maxFileBytes).has_value())
        return settingsFile;

    const auto aside = StoredSettings::getSetAsideFile (settingsFile);
    // Only the latest unreadable file is kept; an earlier one under the same name goes.
    aside.deleteFile();
    if (settingsFile.moveFileTo (aside))
    {
        juce::Logger::writeToLog ("The settings file " + settingsFile.getFullPathName() +
                                  " could not be read; it is kept as " + aside.getFullPathName() +
                                  " and VIMO starts with default settings.");
        return settingsFile;
    }

    juce::Logger::writeToLog ("The settings file " + settingsFile.getFullPathName() +
                              " could not be read nor moved aside; VIMO starts with default settings.");
    // VIMO.settings gives .VIMO.settings.unreadable in the same folder. Later saves go to that
    // name too, because save() writes to the file the properties were given, and the unreadable
    // original stays untouched.
    return settingsFile.getSiblingFile ("." + settingsFile.getFileName() + ".unreadable");
}

// The release store and the acquire load belong together: a thread that sees the pointer also sees
// the finished object behind it.
std::atomic<StoredSettings*> installedSettings{nullptr};
} // namespace

// The framework's saving delay, kept, but saving through our own writer.
class StoredSettings::AutoSave : private juce::ChangeListener, private juce::Timer
{
public:
    AutoSave (StoredSettings& s, int delay) : settings (s), delayMs (delay)
    {
        // The properties send their change messages asynchronously, so the timer is started on the
        // message thread whichever thread made the change.
        settings.getProperties()->addChangeListener (this);
    }

    ~AutoSave() override
    {
        stopTimer();
        settings.getProperties()->removeChangeListener (this);
    }

private:
    // Starting again pushes the save back, so a burst of changes ends in one save. With a delay of
    // 3000 ms, changes at 0 and 2000 ms are written at about 5000 ms.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { startTimer (delayMs); }

    void timerCallback() override
    {
        // The timer fires once per burst. A save that fails is not tried again until another
        // change or a flush() comes.
        stopTimer();
        settings.save();
    }

    StoredSettings& settings;
    const int delayMs;
};

StoredSettings* getStoredSettings() noexcept
{
    return installedSettings.load (std::memory_order_acquire);
}

void setStoredSettings (StoredSettings* settings) noexcept
{
    installedSettings.store (settings, std::memory_order_release);
}

// The result belongs to the installed settings and must not be kept beyond them.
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
    // Zero would save on every change and a positive value would start the framework's own timer;
    // a negative one does neither.
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::File StoredSettings::getSetAsideFile (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".bad");
}

juce::File StoredSettings::getDefaultSettingsFile()
{
    // The framework's own choice on this platform is a folder in the home
    // directory; the desktop convention is the user's configuration folder.
    juce::File base;
    // An unset, empty or relative value falls back to .config in the home folder.
    if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        base = juce::File (xdg);
    else
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");

    const auto options = getOptions();
    return base.getChildFile (options.folderName).getChildFile (options.applicationName + "." + options.filenameSuffix);
}

// Only this constructor installs a warning box. With the other one a failed save is just logged,
// unless the caller sets onSaveFailure.
StoredSettings::StoredSettings() : StoredSettings (getDefaultSettingsFile())
{
    // The box belongs on the message thread's next turn, never inside a save.
    onSaveFailure = [] (const juce::String& message)
    {
        juce::MessageManager::callAsync (
            [message] {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Settings not saved",
                                                        message);
            });
    };
}

StoredSettings::StoredSettings (const juce::File& settingsFile, CheckedFileWriter fileWriter, int saveDelayMs)
    : writer (std::move (fileWriter))
{
    propertyFiles.clear();
    // PropertiesFile parses the file in its constructor, so the screening has to happen before
    // that, in its argument.
    propertyFiles.add (new juce::PropertiesFile (setAsideIfUnreadable (settingsFile), getOptions()));
    dropValuesTheParserCannotTake();
    // Attached after the damaged values are gone: their removal marks the properties as changed
    // but starts no timer, so it is written with the next save.
    autoSave = std::make_unique<AutoSave> (*this, saveDelayMs);

    recentFiles.restoreFromString (getProperties()->getValue ("recentFiles"));
    recentFiles.removeNonExistentFiles();

    loadSwatchColours();
    // The document class is given a pointer to a member of this object, which is why the
    // destructor takes it back first.
    VimoDocument::setRecentFilesList (&recentFiles);
}

StoredSettings::~StoredSettings()
{
    VimoDocument::setRecentFilesList (nullptr);
    flush();
    // AutoSave refers to this object and its properties, so it goes while both are still whole.
    autoSave.reset();
    // Whatever could not be saved must not reach the framework's own writer,
    // which its destructor would call.
    getProperties()->setNeedsToBeSaved (false);
}

void StoredSettings::flush()
{
    auto* props = getProperties();

    props->setValue ("recentFiles", recentFiles.toString());

    // Once the command manager is gone the stored mappings are left alone; otherwise the
    // destructor's flush would erase what an earlier flush saved.
    if (commandManager != nullptr)
    {
        // Removed first so that no old mappings remain if createXml() gives nothing. Removing a
        // stored value and setting it again also marks the properties as changed, even when the
        // mappings are the same.
        props->removeValue ("keyMappings");
        // True stores only the differences from the default key presses, so later changes to the
        // defaults still reach users.
        if (const auto keys = commandManager->getKeyMappings()->createXml (true))
            props->setValue ("keyMappings", keys.get());
    }

    saveSwatchColours();

    save();
}

bool StoredSettings::save()
{
    auto* props = getProperties();

    // The framework's XML form, built under the properties' lock and written
    // outside it, so readers on other threads never wait for the disk.
    juce::XmlElement xml ("PROPERTIES");
    {
        const juce::ScopedLock lock (props->getLock());
        if (! props->needsToBeSaved())
            return true;

        const auto& all = props->getAllProperties();
        for (int i = 0; i < all.size(); ++i)
        {
            // A value that parses as XML becomes a child element, and other text becomes the val
            // attribute. "a < b" holds a '<' but does not parse, so it is kept as plain text.
            auto* e = xml.createNewChildElement ("VALUE");
            const auto& value = all.getAllValues()[i];
            e->setAttribute ("name", all.getAllKeys()[i]);
            if (auto child = value.containsChar ('<') && isSafeXml (value) ? juce::parseXML (value) : nullptr)
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", value);
        }
        // A change made while writing sets it again.
        props->setNeedsToBeSaved (false);
    }

    const auto file = props->getFile();
    // This succeeds when the folder already exists. If it fails, the write is skipped and the
    // folder's error is the one reported.
    auto result = file.getParentDirectory().createDirectory();
    if (result.wasOk())
        result = writer.replaceWithXml (file, xml);

    if (result.wasOk())
    {
        saveFailureReported = false;
        return true;
    }

    // The mark was cleared before the write, so it is set again here; without it the next save()
    // would return true with nothing written.
    props->setNeedsToBeSaved (true);
    if (! saveFailureReported)
    {
        saveFailureReported = true;
        const auto message = "The settings could not be saved. " + result.getErrorMessage();
        juce::Logger::writeToLog (message);
        if (onSaveFailure)
            onSaveFailure (message);
    }
    return false;
}

void StoredSettings::dropValuesTheParserCannotTake()
{
    // Values that look like XML are parsed again by the framework (key
    // mappings at start-up, every value at a save): one nested too deep, or
    // holding what its parser loops on, is damage, and goes.
    auto* props = getProperties();
    // This is a copy, because removeValue() changes the properties' own key array while the loop
    // runs.
    const auto keys = props->getAllProperties().getAllKeys();
    bool keptAside = false;
    for (const auto& key : keys)
    {
        const auto value = props->getValue (key);
        // Each level of nesting needs at least one '<', so a value with no more of them than the
        // depth limit cannot be too deep and is spared the full check. For example, <a><b/></a>
        // has three for a depth of two.
        const bool mayNestDeep = value.retainCharacters ("<").length() > XmlSafetyCheck::defaultMaxDepth;
        if ((mayNestDeep || value.contains ("<?")) && ! isSafeXml (value))
        {
            // The copy still holds the damaged values, since nothing has been saved yet. One copy
            // serves the whole loop; if it fails, the next damaged value tries again.
            if (! keptAside)
                keptAside = props->getFile().copyFileTo (getSetAsideFile (props->getFile()));
            juce::Logger::writeToLog ("The setting \"" + key + "\" could not be read and takes its default.");
            props->removeValue (key);
        }
    }
}

void StoredSettings::loadSwatchColours()
{
    swatchColours.clear();

    for (int i = 0; i < numSwatches; ++i)
    {
        // A missing key yields the default colour's own text, so it takes the same path through
        // the parser as a stored colour.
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

// An index at or past the end appends instead: with 24 swatches, index 30 lands at 24. The change
// stays in memory until flush() stores it.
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
