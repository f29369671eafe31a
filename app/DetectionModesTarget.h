#pragma once

namespace vimo
{

// Where the preferences page sends the hand-detection modes: the application's
// Leap handler, or a recording double in tests.
class DetectionModesTarget
{
public:
    virtual ~DetectionModesTarget() = default;

    // Message thread. Passed as stored; the receiver applies its own limits.
    virtual void setDexterityDetection (int mode) = 0;
    virtual void setOpennessDetection (int frames) = 0;
};

} // namespace vimo
