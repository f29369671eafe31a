#pragma once

#include "engine/ChordPlexNetwork.h"

#include <functional>

namespace CPNS
{
class ICHAI;
class ILocalDevice;
} // namespace CPNS

namespace vimo
{

// The port's network on the in-process ChordPlex stack: one CHAI with the
// local device "VIMO", whose outputs carry the gestures in slot order.
class ChordPlexStackNetwork : public ChordPlexNetwork
{
public:
    static constexpr const char* deviceName = "VIMO";
    static constexpr const char* sectionName = "Gesture Data";
    static constexpr const char* controllerName = "Data";

    // Message thread. Without a maker the desktop CHAI talking to this
    // machine's network manager; tests point one at their own manager.
    using CHAIMaker = std::function<CPNS::ICHAI*()>;
    explicit ChordPlexStackNetwork (CHAIMaker maker = {});
    ~ChordPlexStackNetwork() override;

    bool publish (Events& events) override;
    void shutdown() override;

    std::uint32_t sendValue (GestureId id, std::uint16_t value) override;

    std::uint32_t learn (GestureId id) override;
    void stopLearn() override;
    bool isLearning() override;

    ChordPlexDestination getDestination (GestureId id) override;
    void addDestination (GestureId id, const ChordPlexDestination& destination) override;
    void removeAllDestinations (GestureId id) override;

    ChordPlexAssignment getAssignment (GestureId id) override;
    void assign (GestureId id, const ChordPlexAssignment& assignment) override;
    void resetAssignment (GestureId id) override;

    // Any thread, no lock; null before publish and after shutdown.
    CPNS::ICHAI* getCHAI() const noexcept { return chai; }
    CPNS::ILocalDevice* getDevice() const noexcept { return device; }

private:
    CHAIMaker maker;
    Events* events = nullptr;
    CPNS::ICHAI* chai = nullptr;
    CPNS::ILocalDevice* device = nullptr;
};

} // namespace vimo
