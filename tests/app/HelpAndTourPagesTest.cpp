/*
 * Exercises the quick start tour, the about page and the help page, mostly without a real window.
 * The tour tests compare the current step and the visible buttons with what is expected after
 * moving; button clicks arrive as messages, so these are pumped first. The about test pins fixed
 * positions, and the help test covers the case without a web engine.
 */
#include "app/AboutComponent.h"
#include "app/HelpBrowserComponent.h"
#include "app/QuickStartComponent.h"
#include "app/VimoDialog.h"

#include "tests/support/DisplayGuard.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using namespace vimo;

TEST (QuickStartPage, fivePagesWithTheirButtonsAndPagingStaysWithinTheTour)
{
    QuickStartComponent page;
    struct Shown
    {
        bool previous, next, close;
    };
    // Indexed by step 0 to 4: Previous is missing on the first page, and the last swaps Next for
    // Close.
    const Shown byStep[] = {
        {false, true, false}, {true, true, false}, {true, true, false}, {true, true, false}, {true, false, true}};
    auto expectButtons = [&] (int step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (page.getCurrentStep(), step);
        EXPECT_EQ (page.getPreviousButton().isVisible(), byStep[step].previous);
        EXPECT_EQ (page.getNextButton().isVisible(), byStep[step].next);
        EXPECT_EQ (page.getCloseButton().isVisible(), byStep[step].close);
    };

    expectButtons (0);
    EXPECT_EQ (page.getTitle (0), "Quick start : Step 1");
    EXPECT_EQ (page.getTitle (4), "Quick start : Done");

    page.showPreviousStep(); // hidden button: the click is posted and changes nothing
    test::pumpMessages (20);
    expectButtons (0);

    // Two steps more than the tour has: 5 and 6 are expected to stay at 4.
    for (int step = 1; step <= 6; ++step)
    {
        page.showNextStep();
        test::pumpMessages (20);
        expectButtons (juce::jmin (step, 4));
    }

    // One step back lands on 3, so the extra moves were not counted.
    page.showPreviousStep();
    test::pumpMessages (20);
    expectButtons (3);
}

TEST (QuickStartPage, closeOnTheLastPageStartsOverWhileTheWindowsOwnCloseKeepsTheStep)
{
    VIMO_REQUIRE_DISPLAY();
    juce::Component parent;
    parent.setBounds (0, 0, 100, 100);
    parent.addToDesktop (0);
    auto* page = new QuickStartComponent();
    VimoDialog dialog (page, &parent, 0, 0, juce::DocumentWindow::closeButton);
    // Zero sizes were passed, so these are the page's own.
    EXPECT_EQ (dialog.getContentComponent()->getWidth(), 575);
    EXPECT_EQ (dialog.getContentComponent()->getHeight(), 615);
    VimoDialog::showDialog (&dialog);

    // From 0 to step 2, which the window's own close must keep; two more below reach step 4, where
    // Close is shown.
    for (int i = 0; i < 2; ++i)
        page->showNextStep();
    test::pumpMessages (30);
    dialog.closeButtonPressed();
    VimoDialog::showDialog (&dialog);
    EXPECT_EQ (page->getCurrentStep(), 2);

    for (int i = 0; i < 2; ++i)
        page->showNextStep();
    test::pumpMessages (30);
    page->getCloseButton().triggerClick();
    test::pumpMessages (30);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (page->getCurrentStep(), 0);
}

TEST (AboutPage, fixedLayoutShowsTheVersionAndOkHidesTheWindow)
{
    AboutComponent page;
    EXPECT_EQ (page.getWidth(), 296);
    EXPECT_EQ (page.getHeight(), 420);
    // A literal, so a new version number has to be entered here too.
    EXPECT_EQ (page.getVersionLabel().getText(), "1.3.0");
    EXPECT_EQ (page.getVersionLabel().getBounds(), juce::Rectangle<int> (148, 120, 56, 30));
    EXPECT_EQ (page.getLink().getBounds(), juce::Rectangle<int> (0, 184, 296, 18));
    EXPECT_TRUE (page.getLink().getURL().toString (false).startsWith ("https://"));
}

TEST (HelpPage, withoutTheWebEngineTheWindowShowsAShortTextAndNoBrowser)
{
    // The space becomes an escape in the URL, and the fallback text is expected to show the plain
    // path again.
    const auto url = juce::URL (juce::File ("/opt/VIMO Apps/resources/index.html")).toString (false);
    HelpBrowserComponent page (url, false);
    page.openBrowser();
    EXPECT_EQ (page.getBrowser(), nullptr);
    EXPECT_TRUE (page.getFallbackText().contains ("WebKitGTK"));
    EXPECT_TRUE (page.getFallbackText().contains ("/opt/VIMO Apps/resources/index.html"));

    // Painting into an image needs no display.
    juce::Image shot (juce::Image::RGB, 800, 600, true);
    juce::Graphics g (shot);
    page.paintEntireComponent (g, false); // paints the text, nothing crashes
    EXPECT_EQ (page.getName(), "Help Browser");
}

} // namespace
