/*
 * Declares the controller that an output keeps in a linked chain and the application reaches
 * through IController. The default kind and number are stored apart from the current assignment,
 * so that ResetAssignment can restore them. GetAssignment hands out a pointer to the live record,
 * which a later Assign or reset overwrites in place.
 */
#pragma once

#include "chordplex/core/CHAIObject.h"
#include "chordplex/core/IController.h"

#include <cstdint>

namespace CPCHAI
{

class COutput;
class CBaseAppMessage;

// A controller of an output: its id, default assignment and the assignment a
// remote device (or the application) gave it; it sends values as modifier or
// selector messages through its output. Owned by its output's chain.
class CController : public CCHAIObject, public CPNS::IController
{
public:
    static constexpr std::uint16_t kObjectType = 6;
    // Send's answer when the assignment kind is neither modifier nor selector.
    static constexpr std::uint32_t kResultNotAssigned = 17;
    // Learn's answer when a network learn is counting down and no other controller of the device
    // holds the learn.
    static constexpr std::uint32_t kResultLearning = 31;
    static constexpr std::uint16_t kLearnSignal = 0x3030;
    enum AssignmentKind : std::uint32_t
    {
        kNone = 0,
        kModifier = 1,
        kSelector = 2
    };
    // Acts on selector messages only; a modifier sent with mode 3 goes out as with mode 0.
    static constexpr std::uint32_t kProportionalMode = 3;

    CController (COutput& output, const char* name, std::uint32_t kind, std::uint32_t defaultKind,
                 std::uint16_t defaultNumber, std::uint16_t userValue, std::uint16_t index);
    ~CController() override;

    // IController; the getters take no lock.
    CPNS::IOutput* GetOutput() override;
    CPNS::ControllerID GetControllerID() const override { return m_ID; }
    CPNS::UTF8String GetName() const override { return m_Name; }
    std::uint16_t GetUserValue() const override { return m_UserValue; }
    std::uint32_t GetDefaultKind() const override { return m_DefaultKind; }
    std::uint16_t GetDefaultNumber() const override { return m_DefaultNumber; }
    const CControllerAssignment* GetAssignment() const override { return &m_Assignment; }
    void Assign (const CControllerAssignment& assignment) override;
    void ResetAssignment() override;
    std::uint32_t Learn() override;
    std::uint32_t SendValue (std::uint16_t value, std::uint32_t mode) override;
    std::uint32_t SendValueEx (std::uint16_t value, std::uint32_t mode, bool writeEnable, bool touch,
                               std::uint32_t automationState) override;
    std::uint32_t SendValueDown() override;
    std::uint32_t SendValueUp() override;

    std::uint32_t GetKind() const noexcept { return m_Kind; }
    COutput& GetOwner() const noexcept { return m_Output; }
    // The chain of an output's controllers.
    CController* GetNext() const noexcept { return m_Next; }
    // The destructor releases the next controller, so the chain must own a reference to it.
    // Setting a new one does not release the old.
    void SetNext (CController* next) noexcept { m_Next = next; }

private:
    // With set false, the other three fields are ignored.
    struct Automation
    {
        bool set = false;
        bool writeEnable = false;
        bool touch = false;
        std::uint32_t state = 0;
    };
    std::uint32_t Send (std::uint16_t value, std::uint32_t mode, const Automation& automation);
    void AssignmentChanged();

    // Held by reference, so the output must outlive its controllers.
    COutput& m_Output;
    CPNS::UTF8String m_Name;
    // Kept at 32 bits, while the id takes only the low 16.
    std::uint32_t m_Kind;
    std::uint32_t m_DefaultKind;
    std::uint16_t m_DefaultNumber;
    std::uint16_t m_UserValue;
    CPNS::ControllerID m_ID;
    CControllerAssignment m_Assignment;
    CController* m_Next = nullptr;
};

} // namespace CPCHAI
