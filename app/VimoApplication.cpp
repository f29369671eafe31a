#include "app/VimoApplication.h"

namespace vimo
{

namespace
{
// Placeholder until the main window with its content exists: closing it runs
// the same path as Exit, since without a dock a hidden window is lost.
class StartupWindow : public juce::DocumentWindow
{
public:
    StartupWindow()
        : juce::DocumentWindow ("VIMO", juce::Colours::darkgrey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setResizable (true, false);
        centreWithSize (800, 600);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};
} // namespace

VimoApplication::VimoApplication() = default;
VimoApplication::~VimoApplication() = default;

VimoApplication* VimoApplication::getApp() noexcept
{
    return dynamic_cast<VimoApplication*> (juce::JUCEApplication::getInstance());
}

void VimoApplication::initialise (const juce::String&)
{
    mainWindow = std::make_unique<StartupWindow>();
    mainWindow->setVisible (true);
}

void VimoApplication::shutdown()
{
    mainWindow.reset();
    AccessPoints::reset();
}

void VimoApplication::systemRequestedQuit() { quit(); }

} // namespace vimo
