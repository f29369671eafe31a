/*
 * Tests the preferences page between a PropertiesFile and a recording DetectionModesTarget. load()
 * builds the page on both and calls loadSettings(), which passes the stored or default modes to
 * the target and sets the controls. After that, the tests operate controls and check the file and
 * the recorded calls. Button clicks and the slider's report after loading arrive through the
 * message loop, so those checks pump messages first.
 */
#include "app/PreferencesComponent.h"

#include "tests/support/MessagePump.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

// Keeps each call in order, so tests can see intermediate values as well as the last one.
struct RecordingLeapHandler : DetectionModesTarget
{
    void setDexterityDetection (int mode) override { dexterity.push_back (mode); }
    void setOpennessDetection (int frames) override { openness.push_back (frames); }
    std::vector<int> dexterity, openness;
};

struct PreferencesPage : testing::Test
{
    // Opens the file on first use and again after settings.reset(), so a reference from before a
    // reset must not be kept.
    juce::PropertiesFile& file()
    {
        if (settings == nullptr)
            settings =
                std::make_unique<juce::PropertiesFile> (folder.file ("VIMO.settings"), juce::PropertiesFile::Options());
        return *settings;
    }

    PreferencesComponent& load()
    {
        // The page gets raw pointers to the file and the recorder and must be gone before either
        // of them; as the last member it is destroyed first.
        page = std::make_unique<PreferencesComponent> (&file(), &leap);
        page->loadSettings();
        return *page;
    }

    test::TemporaryFolder folder;
    std::unique_ptr<juce::PropertiesFile> settings;
    RecordingLeapHandler leap;
    std::unique_ptr<PreferencesComponent> page;
};

TEST_F (PreferencesPage, freshSettingsApplyTheDefaultsAndStoreTheRobustnessOnceTheSliderMoves)
{
    auto& p = load();
    EXPECT_FALSE (p.openLastDocumentToggle.getToggleState());
    EXPECT_FALSE (p.restoreWindowVisibilityToggle.getToggleState());
    EXPECT_FALSE (p.limitBackgroundFpsToggle.getToggleState());
    EXPECT_TRUE (p.smartDexterityToggle.getToggleState());
    EXPECT_EQ (leap.dexterity, std::vector<int> ({1}));
    EXPECT_EQ (leap.openness, std::vector<int> ({4}));

    // The default reaches the recorder during loading, but the key is written only when the
    // slider's delayed report arrives.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return file().containsKey ("opennessDetection"); }));
    EXPECT_EQ (file().getIntValue ("opennessDetection"), 4);
    EXPECT_EQ (p.robustnessSlider.getValue(), 4.0);
}

TEST_F (PreferencesPage, storedValuesReachTheHandlerAsTheyAreAndTheControlsKeepToTheirRanges)
{
    struct Case
    {
        int dexterity, openness;
        juce::ToggleButton PreferencesComponent::*selected;
        double sliderShows;
    };
    // The recorder gets the stored numbers unchanged while the controls limit what they show. In
    // the third case 7 matches no toggle and 30 is shown as 20; in the last, -3 is shown as 1.
    const Case cases[] = {
        {4, 20, &PreferencesComponent::firstSeenRightToggle, 20.0},
        {2, 1, &PreferencesComponent::sideDexterityToggle, 1.0},
        {7, 30, &PreferencesComponent::smartDexterityToggle, 20.0}, // nothing selected: smart stays on
        {0, -3, &PreferencesComponent::smartDexterityToggle, 1.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dexterity);
        // A PropertiesFile saves pending changes when destroyed, so it has to go before the file
        // is deleted or the old values could return.
        settings.reset();
        folder.file ("VIMO.settings").deleteFile();
        leap = {};
        file().setValue ("dexterityDetection", c.dexterity);
        file().setValue ("opennessDetection", c.openness);
        file().setValue ("limitBackgroundFPS", true);

        auto& p = load();
        EXPECT_TRUE ((p.*c.selected).getToggleState());
        EXPECT_TRUE (p.limitBackgroundFpsToggle.getToggleState());
        EXPECT_EQ (leap.dexterity, std::vector<int> ({c.dexterity}));
        // Looks at the first call only, because the slider may later report its limited value too.
        EXPECT_EQ (leap.openness.front(), c.openness);
        EXPECT_EQ (p.robustnessSlider.getValue(), c.sliderShows);
        test::pumpMessages (20);
        if (c.sliderShows != 1.0)
        {
            // What is stored now is the slider's value, so 30 has become 20 in the file.
            EXPECT_EQ (file().getIntValue ("opennessDetection"), (int)c.sliderShows);
        }
        // The page points to the settings that the next round destroys, so it has to go first.
        page.reset();
    }
}

TEST_F (PreferencesPage, choosingADexterityModeStoresAnIntermediateSmartModeThenTheChosenOne)
{
    auto& p = load();
    leap = {};
    p.firstSeenRightToggle.triggerClick();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return leap.dexterity.size() >= 2; }));
    // One click gives two calls, first mode 1 and then the chosen 4. The file keeps the last.
    EXPECT_EQ (leap.dexterity, std::vector<int> ({1, 4}));
    EXPECT_EQ (file().getIntValue ("dexterityDetection"), 4);
    EXPECT_FALSE (p.smartDexterityToggle.getToggleState());
}

TEST_F (PreferencesPage, togglesAndTheRobustnessSliderStoreAtOnce)
{
    auto& p = load();
    // Lets the slider's report from loading arrive before the recorder is cleared; otherwise it
    // could appear among the openness calls checked at the end.
    test::pumpMessages (20);
    leap = {};
    for (auto* toggle : {&p.openLastDocumentToggle, &p.restoreWindowVisibilityToggle, &p.limitBackgroundFpsToggle})
        toggle->triggerClick();
    test::pumpMessages (20);
    EXPECT_TRUE (file().getBoolValue ("openLastFileAtStartup"));
    EXPECT_TRUE (file().getBoolValue ("restoreWindowVisibility"));
    EXPECT_TRUE (PreferencesComponent::isBackgroundFrameRateLimited (&file()));

    // Sent synchronously, so file and recorder can be checked without pumping.
    p.robustnessSlider.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (file().getIntValue ("opennessDetection"), 20);
    EXPECT_EQ (leap.openness, std::vector<int> ({20}));
}

} // namespace
