/*
 * Runs a CHAI against a scripted manager and checks how its devices obtain an identity and are
 * declared. A root device sends a resolution request, the manager's answer settles its duplicate
 * number, and the declaration follows with that number, which its sub-devices share. The tests
 * look at this from three sides: the bytes the manager received, the notification codes, and the
 * declaration state read under the CHAI's lock. Answers are handled on another thread, so a test
 * waits for a count or a state before it checks. Refusals, losses, identity changes, reconnects
 * and removals are then played through the same path.
 */
#include "CHAITestSupport.h"

#include "chordplex/core/BaseLocalDevice.h"
#include "chordplex/core/ComputerCHAI.h"
#include "chordplex/core/IBaseLocalDevice_NotificationHandler.h"
#include "chordplex/core/ILocalDevice.h"
#include "chordplex/core/IRemoteDevice.h"
#include "chordplex/core/LocalDevice.h"
#include "chordplex/runtime/CPContainerMessage.h"
#include "chordplex/runtime/CPMessages_LM.h"
#include "chordplex/runtime/MACMutexLock.h"
#include "chordplex/runtime/TCPIPMessageLinkCHAI.h"
#include "tools/cpmanager/LocalManagerScript.h"
#include "tools/cpmanager/TestNetworkManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace CHAITest;
using CPCHAI::CBaseLocalDevice;
using CPCHAI::CCHAICore;
using CPMGR::CLocalManagerScript;
using Bytes = std::vector<std::uint8_t>;
using ChaiCode = CPNS::ICHAI_NotificationHandler;
using DeviceCode = CPNS::IBaseLocalDevice_NotificationHandler;

namespace
{
constexpr std::uint16_t kBrand = CPCHAI::CCHAIOptions::kDefaultBrandWord;
constexpr std::uint32_t kResolutionRequest = CPG::CCPMessage_LM_RootDeviceDuplicateResolutionRequest::messageCode;
constexpr std::uint32_t kDeclared = CPG::CCPMessage_LM_DeviceDeclaredOrModified::declaredCode;
constexpr std::uint32_t kModified = CPG::CCPMessage_LM_DeviceDeclaredOrModified::modifiedCode;
constexpr std::uint32_t kRemoved = CPG::CCPMessage_LM_DeviceRemoved::messageCode;

// Spaces are dropped before the digits are paired, so they may stand anywhere in the text; an odd
// digit at the end is ignored.
Bytes Hex (const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back ((std::uint8_t)std::stoul (digits.substr (i, 2), nullptr, 16));
    return bytes;
}

// The wire bytes of every message with that code the manager received, in order.
std::vector<Bytes> MessagesWithCode (const CPMGR::CTestNetworkManager& manager, std::uint32_t code)
{
    std::vector<Bytes> found;
    for (const auto& frame : manager.GetReceivedFrames())
    {
        const Bytes& p = frame.frame.payload;
        // A message may start at any byte of the payload, so each position is tried: a
        // little-endian code, then a 16-bit size that counts the 6 header bytes too. The size must
        // be at least 6 and fit the payload, which rejects most chance matches. The break leaves a
        // frame after its first match, so a frame adds at most one entry.
        for (std::size_t i = 0; i + 6 <= p.size(); ++i)
        {
            // The fourth byte is widened before the shift because a byte promotes to int, where a
            // shift by 24 could reach the sign bit.
            const std::uint32_t at = p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | ((std::uint32_t)p[i + 3] << 24);
            const std::size_t size = p[i + 4] | (p[i + 5] << 8);
            if (at == code && size >= 6 && i + size <= p.size())
            {
                found.emplace_back (p.begin() + (std::ptrdiff_t)i, p.begin() + (std::ptrdiff_t) (i + size));
                break;
            }
        }
    }
    return found;
}

// The DeviceID at offset 6 of a message.
CPNS::DeviceID DeviceAt6 (const Bytes& m)
{
    // Brand, model, a 32-bit duplicate number and the module follow each other, little-endian. The
    // message must have at least 16 bytes; no length is checked here.
    return CPNS::DeviceID ((std::uint16_t) (m[6] | m[7] << 8), (std::uint16_t) (m[8] | m[9] << 8),
                           (std::uint32_t) (m[10] | m[11] << 8 | m[12] << 16 | (std::uint32_t)m[13] << 24),
                           (std::uint16_t) (m[14] | m[15] << 8));
}

// Records the codes a device sends its handler. Notifications can come from the CHAI thread while
// the test reads, so both sides take the mutex, and Codes returns a copy that later notifications
// cannot change.
class DeviceCodes : public CPNS::IBaseLocalDevice_NotificationHandler
{
public:
    void OnBaseLocalDevice_Notification (CPNS::IBaseLocalDevice*, std::uint32_t code) override
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Codes.push_back (code);
    }
    std::vector<std::uint32_t> Codes() const
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        return m_Codes;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock (m_Mutex);
        m_Codes.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<std::uint32_t> m_Codes;
};

class LocalDeviceDeclaration : public CHAIOnTestManager
{
protected:
    // Called before connecting, so that the first resolution request already meets the changed
    // answer.
    void RaiseModel2To7() { RaiseDuplicateOnResolution (script, 2, 7); }

    // Gives null when the CHAI refuses the device. The 1 after the number lets a taken number be
    // raised; with 0 there the device is refused instead. The handler is registered after the
    // device exists, so whatever is notified during the creation is not in codes.
    CBaseLocalDevice* AddVimo (std::uint32_t duplicate = 3)
    {
        CPNS::ILocalDevice* device = chai->AddLocalDevice (2, duplicate, 1, 0x5, 0x10, "VIMO");
        auto* base = dynamic_cast<CBaseLocalDevice*> (device);
        if (base != nullptr)
            base->RegisterNotificationHandler (&codes);
        return base;
    }

    void ConnectAndWait()
    {
        // The count is taken before Connect, so an earlier connection in the same test cannot
        // satisfy the wait.
        const std::size_t connected = events.Count (ChaiCode::kConnected);
        ASSERT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, connected + 1));
    }

    // The CHAI thread changes the state while it handles answers, so it is read under the lock.
    // The caller gets a moment's value, which may be out of date once the lock is released.
    std::uint32_t StateOf (CBaseLocalDevice* device)
    {
        chai->CHAILock();
        const std::uint32_t state = device->GetDeclarationState();
        chai->CHAIUnlock();
        return state;
    }

    // One list for all devices made by AddVimo: with two of them their codes stand mixed, in order
    // of arrival.
    DeviceCodes codes;
};
} // namespace

TEST_F (LocalDeviceDeclaration, rootsAskForTheirIdentityInOrderAndDeclareWhatTheManagerGranted)
{
    RaiseModel2To7();
    CBaseLocalDevice* vimo = AddVimo();
    ASSERT_NE (vimo, nullptr);
    CPCHAI::CLocalDevice* sub = dynamic_cast<CPCHAI::CLocalDevice*> (vimo->AddSubDevice (1, 0, 0, "Left hand"));
    ASSERT_NE (sub, nullptr);
    ConnectAndWait();
    // Two declarations are the CHAI device and VIMO; the sub-device is declared with a message
    // code of its own and is not counted here.
    ASSERT_TRUE (WaitUntil ([&] { return MessagesWithCode (manager, kDeclared).size() == 2; }));

    const auto requests = MessagesWithCode (manager, kResolutionRequest);
    ASSERT_EQ (requests.size(), 2u) << "roots only";
    EXPECT_TRUE (DeviceAt6 (requests[0]).IsBrandModel (1, 1)) << "the CHAI device sorts first";
    // Code 0x10044201, size 0x12 = 18, then the identity: brand 0x5649, model 2, the number 3 that
    // was asked for, module 0. The manager's 7 is not in the request.
    EXPECT_EQ (requests[1], Hex ("01 42 04 10 12 00  49 56 02 00 03 00 00 00 00 00  00 00"));

    // Device handler codes: declaring, identity changed, declared.
    EXPECT_EQ (codes.Codes(), (std::vector<std::uint32_t>{DeviceCode::kUndeclared, DeviceCode::kIdentityChanged,
                                                          DeviceCode::kDeclared}));
    EXPECT_EQ (vimo->GetDeviceID(), CPNS::DeviceID (kBrand, 2, 7, 0));
    EXPECT_EQ (sub->GetDeviceID(), CPNS::DeviceID (kBrand, 2, 7, 1)) << "the family follows its root";

    const auto declared = MessagesWithCode (manager, kDeclared);
    // The order of the two declarations is not part of this test, so they are told apart by
    // identity.
    const Bytes& chaiDevice = DeviceAt6 (declared[0]).IsBrandModel (1, 1) ? declared[0] : declared[1];
    const Bytes& vimoDevice = DeviceAt6 (declared[0]).IsBrandModel (1, 1) ? declared[1] : declared[0];
    EXPECT_EQ (chaiDevice[60], 0) << "the CHAI device kept its number";
    // Compared as text, so that a failure prints readable bytes.
    auto hex = [] (const Bytes& b)
    {
        std::string t;
        char two[4];
        for (auto x : b)
        {
            std::snprintf (two, sizeof two, "%02x ", x);
            t += two;
        }
        return t;
    };
    // The size 0x46 is 70 bytes. The identity already carries the granted 7, the word at offset 60
    // is 1 because the number was changed, and the name has 6 characters, VIMO.7: the given name
    // with the new number behind it.
    EXPECT_EQ (hex (vimoDevice), hex (Hex ("03 42 00 10 46 00"
                                           "49 56 02 00 07 00 00 00 00 00"
                                           "00 00 00 00 00 00 00 00 00 00"
                                           "00 00"
                                           // capabilities 0x5, class bit 0x20000, has sub-devices 0x2000000
                                           "10 00 00 00  05 00 02 02  00 00 00 00  00 00 00 00"
                                           "05 00 02 02  00 00 00 00  00 00 00 00  00 00 00 00"
                                           "01 00"
                                           "06 00 56 49 4d 4f 2e 37")));
    const auto subDeclared = MessagesWithCode (manager, CPG::CCPMessage_LM_SubDeviceDeclared::messageCode);
    ASSERT_FALSE (subDeclared.empty());
    EXPECT_EQ (DeviceAt6 (subDeclared.back()), CPNS::DeviceID (kBrand, 2, 7, 1));
}

TEST_F (LocalDeviceDeclaration, aTakenIdentityIsRaisedOrRefusedAndTheNumberNeverWraps)
{
    ASSERT_NE (AddVimo (3), nullptr);
    CBaseLocalDevice* second = AddVimo (3);
    ASSERT_NE (second, nullptr);
    // 3 is taken within the same model, so the second device gets the next number, 3 + 1 = 4.
    EXPECT_EQ (second->GetDeviceID().dupNumber, 4u);
    EXPECT_EQ (events.Count (ChaiCode::kDuplicateRaised), 1u);

    EXPECT_EQ (chai->AddLocalDevice (2, 3, 0, 0, 0, "fixed"), nullptr);
    EXPECT_EQ (events.Count (ChaiCode::kDeviceExists), 1u);

    // The first device may hold the highest 32-bit number. Raising it for a second one would wrap
    // to 0, so that one is refused and no device gets number 0 by overflow.
    ASSERT_NE (chai->AddLocalDevice (5, 0xFFFFFFFFu, 1, 0, 0, "last"), nullptr);
    const std::size_t before = events.Codes().size();
    EXPECT_EQ (chai->AddLocalDevice (5, 0xFFFFFFFFu, 1, 0, 0, "past the last"), nullptr);
    EXPECT_EQ (events.Codes().size(), before) << "an overflow is refused without a notification";

    EXPECT_EQ (second->AddSubDevice (1, 0, 0, "a") != nullptr, true);
    EXPECT_EQ (second->AddSubDevice (1, 0, 0, "b"), nullptr) << "module taken";
}

TEST_F (LocalDeviceDeclaration, theManagersOtherResolutionResultsEachHaveTheirOwnOutcome)
{
    // Each row gives the result the manager answers and what one root device makes of it. Results
    // 3, 4 and 5 return the device to undeclared, each with its own code. Result 2 raises a
    // refusal on the CHAI, and 9 causes no notification; after both the device stays in the
    // declaring state.
    const struct
    {
        std::uint16_t result;
        std::vector<std::uint32_t> deviceCodes;
        std::size_t refusals;
        std::uint32_t state;
    } rows[] = {
        {2, {DeviceCode::kUndeclared}, 1, CBaseLocalDevice::kDeclaring},
        {3, {DeviceCode::kUndeclared, DeviceCode::kResolutionResult3}, 0, CBaseLocalDevice::kUndeclared},
        {4, {DeviceCode::kUndeclared, DeviceCode::kResolutionResult4}, 0, CBaseLocalDevice::kUndeclared},
        {5, {DeviceCode::kUndeclared, DeviceCode::kResolutionResult5}, 0, CBaseLocalDevice::kUndeclared},
        {9, {DeviceCode::kUndeclared}, 0, CBaseLocalDevice::kDeclaring},
    };
    CBaseLocalDevice* vimo = AddVimo();
    ASSERT_NE (vimo, nullptr);
    std::uint64_t connections = 0;
    for (const auto& row : rows)
    {
        // The other settings are kept; the result alone is replaced, before the connection that
        // will ask for it.
        auto settings = script.GetSettings();
        settings.duplicateResult = row.result;
        script.SetSettings (settings);
        chai->Disconnect();
        codes.Clear();
        events.Clear();
        manager.ClearLog();
        // The counter runs on over all rows, so the two answers are counted from its value before
        // Connect.
        const std::uint64_t dispatched = chai->GetPort().GetDispatchedCount();
        EXPECT_EQ (chai->Connect(), 0u);
        ASSERT_TRUE (manager.WaitForAccepted (++connections, kPatience));
        // Both answers, the CHAI device's and this one's, taken by the CHAI thread.
        ASSERT_TRUE (WaitUntil ([&] { return chai->GetPort().GetDispatchedCount() >= dispatched + 2; }));
        // The counter can rise before the handling is finished. Taking the lock waits for a thread
        // that still holds it, so the work done under it is complete before the checks.
        chai->CHAILock();
        chai->CHAIUnlock();
        EXPECT_EQ (codes.Codes(), row.deviceCodes) << row.result;
        // Twice, because the CHAI device asks as well and receives the same result.
        EXPECT_EQ (events.Count (ChaiCode::kDuplicateResolutionRefused), row.refusals * 2) << row.result;
        EXPECT_EQ (StateOf (vimo), row.state) << row.result;
        EXPECT_FALSE (chai->IsConnected()) << row.result;
        EXPECT_TRUE (MessagesWithCode (manager, kDeclared).empty()) << row.result;
    }
}

TEST_F (LocalDeviceDeclaration, aResolutionNeverAnsweredDeclaresNothingAndBlocksNothing)
{
    script.SetResponder (kResolutionRequest, {});
    CBaseLocalDevice* vimo = AddVimo();
    EXPECT_EQ (chai->Connect(), 0u);
    // The two frames are the requests of the two root devices, which the manager now leaves
    // unanswered.
    ASSERT_TRUE (manager.WaitForGoodFrames (2, kPatience));
    // The condition is never true, so the clock runs the full 5000: waiting longer must not turn
    // into a declaration.
    StepUntil (*chai, clock, 5000, [] { return false; });
    EXPECT_EQ (StateOf (vimo), CBaseLocalDevice::kDeclaring);
    EXPECT_FALSE (chai->IsConnected());
    EXPECT_TRUE (MessagesWithCode (manager, kDeclared).empty());
    EXPECT_EQ (chai->SendHealthWarning ({}, 1, 1, "still", "working"), 0u);
}

TEST_F (LocalDeviceDeclaration, aLostDeviceIsUndeclaredForItsReasonsAndDeclaredAgainOnRedeclare)
{
    CBaseLocalDevice* vimo = AddVimo();
    ConnectAndWait();
    // Reasons 2 and 19 leave the device declared and send its handler nothing; the other seven
    // undeclare it.
    const struct
    {
        std::uint16_t reason;
        bool undeclares;
    } rows[] = {{1, true},  {3, true},  {4, true},  {5, true},  {16, true},
                {17, true}, {18, true}, {2, false}, {19, false}};
    for (const auto& row : rows)
    {
        // Each row needs a declared device to start from, which is why a row that undeclares it
        // also declares it again before it ends.
        ASSERT_EQ (StateOf (vimo), CBaseLocalDevice::kDeclared);
        codes.Clear();
        manager.ClearLog();
        const std::uint64_t dispatched = chai->GetPort().GetDispatchedCount();
        ASSERT_TRUE (script.SendDeviceLostOrNotFound (vimo->GetDeviceID(), row.reason));
        ASSERT_TRUE (WaitUntil ([&] { return chai->GetPort().GetDispatchedCount() > dispatched; }));
        chai->CHAILock();
        chai->CHAIUnlock();
        EXPECT_EQ (StateOf (vimo), row.undeclares ? CBaseLocalDevice::kUndeclared : CBaseLocalDevice::kDeclared)
            << row.reason;
        EXPECT_EQ (codes.Codes(),
                   row.undeclares ? std::vector<std::uint32_t>{DeviceCode::kUndeclared} : std::vector<std::uint32_t>{})
            << row.reason;
        if (row.undeclares)
        {
            chai->RedeclareDevices();
            ASSERT_TRUE (WaitUntil ([&] { return StateOf (vimo) == CBaseLocalDevice::kDeclared; })) << row.reason;
            // The log was cleared at the start of the row, so the one request is that of the lost
            // device; the CHAI device is not asked about again.
            EXPECT_EQ (MessagesWithCode (manager, kResolutionRequest).size(), 1u) << row.reason;
        }
    }

    // A notice about a device this CHAI does not have changes none of its own.
    codes.Clear();
    ASSERT_TRUE (script.SendDeviceLostOrNotFound (CPNS::DeviceID (0x77, 1, 1, 0), 1));
    ASSERT_TRUE (script.SendDeviceIdentityChanged (CPNS::DeviceID (0x77, 1, 1, 0), CPNS::DeviceID (0x77, 1, 2, 0)));
    // There is no event to wait for when nothing should happen, so the clock is stepped on to give
    // a wrong effect time to show.
    StepUntil (*chai, clock, 200, [] { return false; });
    EXPECT_TRUE (codes.Codes().empty());
    EXPECT_EQ (StateOf (vimo), CBaseLocalDevice::kDeclared);
}

TEST_F (LocalDeviceDeclaration, anIdentityChangeFromTheManagerRekeysTheDevice)
{
    CBaseLocalDevice* vimo = AddVimo();
    ConnectAndWait();
    const CPNS::DeviceID before = vimo->GetDeviceID();
    CPNS::IRemoteDevice* proxy = chai->CreateRemoteDeviceFromLocalDevice (vimo);
    ASSERT_NE (proxy, nullptr);
    CPNS::DeviceID after = before;
    after.dupNumber = 9;
    codes.Clear();
    ASSERT_TRUE (script.SendDeviceIdentityChanged (before, after));
    // The wait is for the new key, since the message is handled on another thread; the old key
    // must then find nothing, or the device would be listed twice.
    ASSERT_TRUE (WaitUntil ([&] { return chai->FindLocalDevice (after) != nullptr; }));
    EXPECT_EQ (chai->FindLocalDevice (before), nullptr);
    EXPECT_EQ (codes.Codes().front(), DeviceCode::kIdentityChanged);
    EXPECT_EQ (proxy->GetDeviceID(), after) << "its proxy follows";
    CPG::CMACMutexLock lock (chai->GetMutex());
    proxy->Release();
}

TEST_F (LocalDeviceDeclaration, everyDeviceIsDeclaredAgainAfterAReconnectAndAfterAGroupsChange)
{
    CBaseLocalDevice* vimo = AddVimo();
    ConnectAndWait();
    // Counts by VIMO's current identity, which works because its number stays the same across this
    // reconnect.
    const auto resolutionsFor = [&]
    {
        std::size_t n = 0;
        for (const auto& m : MessagesWithCode (manager, kResolutionRequest))
            n += DeviceAt6 (m) == vimo->GetDeviceID() ? 1 : 0;
        return n;
    };
    EXPECT_EQ (resolutionsFor(), 1u);

    manager.CloseConnection();
    // Nothing has stepped the clock since the connect, so the CHAI thread's
    // first supervision may still be due: it turns the close into a loss at once.
    ASSERT_TRUE (
        WaitUntil ([&] { return chai->GetState() == CCHAICore::kLinkClosed || chai->GetState() == CCHAICore::kLost; }));
    StepUntil (*chai, clock, 7000, [&] { return chai->GetState() == CCHAICore::kConnecting || chai->IsConnected(); });
    ASSERT_TRUE (events.WaitForCount (ChaiCode::kConnected, 2));
    // The log was not cleared, so this is the first request plus one more for the new connection.
    EXPECT_EQ (resolutionsFor(), 2u);

    manager.ClearLog();
    chai->SetCHAIGroups (0x4);
    // Bytes 56 to 59 hold the groups in little-endian order, so 0x4 appears as 04 00 00 00.
    const auto modifiedWithGroups4 = [&]
    {
        for (const auto& m : MessagesWithCode (manager, kModified))
            if (DeviceAt6 (m) == vimo->GetDeviceID() && m[56] == 0x04 && m[57] == 0 && m[58] == 0 && m[59] == 0)
                return true;
        return false;
    };
    EXPECT_TRUE (WaitUntil (modifiedWithGroups4)) << "the modification carries the new groups";
}

TEST_F (LocalDeviceDeclaration, removingADeviceSendsItsSubDevicesRemovalsFirstAndNoneWhileDisconnected)
{
    CBaseLocalDevice* vimo = AddVimo();
    auto* left = dynamic_cast<CBaseLocalDevice*> (vimo->AddSubDevice (1, 0, 0, "left"));
    ASSERT_NE (left, nullptr);
    ASSERT_NE (left->AddSubDevice (2, 0, 0, "fingers"), nullptr);
    ASSERT_NE (vimo->AddSubDevice (3, 0, 0, "right"), nullptr);
    const CPNS::DeviceID root = vimo->GetDeviceID();
    ConnectAndWait();
    manager.ClearLog();

    EXPECT_TRUE (chai->RemoveLocalDevice (vimo));
    ASSERT_TRUE (WaitUntil ([&] { return MessagesWithCode (manager, kRemoved).size() == 4; }));
    std::vector<std::uint16_t> modules;
    for (const auto& m : MessagesWithCode (manager, kRemoved))
        modules.push_back (DeviceAt6 (m).moduleID);
    // Children go before their parent, at each level in creation order: fingers (2), left (1),
    // right (3), then the root (0).
    EXPECT_EQ (modules, (std::vector<std::uint16_t>{2, 1, 3, 0}));
    EXPECT_EQ (chai->FindLocalDevice (root), nullptr);

    // The same identity is free again after the removal, so this device can be added with number 3
    // as before.
    CBaseLocalDevice* again = AddVimo();
    ASSERT_NE (again->AddSubDevice (1, 0, 0, "left"), nullptr);
    chai->Disconnect();
    manager.ClearLog();
    EXPECT_TRUE (chai->RemoveLocalDevice (again));
    EXPECT_EQ (chai->GetDeviceManager().GetDeviceCount(), 1u) << "the CHAI device alone";
    EXPECT_TRUE (MessagesWithCode (manager, kRemoved).empty());
}

TEST_F (LocalDeviceDeclaration, aGrantedNumberThatAnotherOfOurDevicesHoldsIsNotTaken)
{
    // Any model 2 device is granted 7. The device with 3 would collide with the one that already
    // has 7, so it keeps 3 and ends undeclared, while the other is declared. Both must still be
    // found under their own numbers.
    RaiseModel2To7();
    CBaseLocalDevice* three = AddVimo (3);
    CBaseLocalDevice* seven = AddVimo (7);
    ConnectAndWait();
    EXPECT_EQ (three->GetDeviceID().dupNumber, 3u);
    EXPECT_EQ (seven->GetDeviceID().dupNumber, 7u);
    EXPECT_EQ (chai->FindLocalDevice (three->GetDeviceID()), static_cast<CPNS::IBaseLocalDevice*> (three));
    EXPECT_EQ (chai->FindLocalDevice (seven->GetDeviceID()), static_cast<CPNS::IBaseLocalDevice*> (seven));
    // The re-declaration that follows the connection asks once more and meets the same answer.
    EXPECT_TRUE (WaitUntil ([&] { return StateOf (three) == CBaseLocalDevice::kUndeclared; }));
    EXPECT_EQ (StateOf (seven), CBaseLocalDevice::kDeclared);
}
