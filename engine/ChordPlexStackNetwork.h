#pragma once

#include "engine/ChordPlexNetwork.h"

#include "chordplex/core/IOutput_ControllerNotificationHandler.h"
#include "chordplex/core/IOutput_NotificationHandler.h"

#include <array>
#include <functional>

namespace CPNS
{
class ICHAI;
class IController;
class ILocalDevice;
class IOutput;
} // namespace CPNS

namespace vimo
{

// The port's network on the in-process ChordPlex stack: one CHAI with the
// local device "VIMO", one output per gesture in slot order, each with one
// controller "Data" whose user value is the gesture id.
//
// The outputs and controllers are made before the CHAI connects and live
// until shutdown, which runs after every sender has stopped: reading them
// needs no lock of ours; each call takes the stack's API lock inside.
class ChordPlexStackNetwork : public ChordPlexNetwork,
                              private CPNS::IOutput_ControllerNotificationHandler,
                              private CPNS::IOutput_NotificationHandler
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
    CPNS::IOutput* getOutput (GestureId id) const noexcept;
    CPNS::IController* getController (GestureId id) const noexcept;

private:
    // CHAI thread (or the caller of a stack operation), API lock held.
    void OnOutput_ControllerAssignmentChange (CPNS::IController* controller,
                                              const CPCHAI::CControllerAssignment& assignment, const char*) override;
    void OnOutput_ControllerLearnChange (CPNS::IController* controller, bool learning) override;
    void OnOutput_DestinationChange (CPNS::IOutput* output, const CPNS::Endpoint& endpoint,
                                     CPNS::Enums::ODCOperations operation) override;

    CHAIMaker maker;
    Events* events = nullptr;
    CPNS::ICHAI* chai = nullptr;
    CPNS::ILocalDevice* device = nullptr;
    std::array<CPNS::IOutput*, numGestureSlots> outputs{};
    std::array<CPNS::IController*, numGestureSlots> controllers{};
};

} // namespace vimo
