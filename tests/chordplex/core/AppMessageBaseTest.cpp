/*
 * Builds application messages of each kind, serialises them into containers and reads them back,
 * checking the kind byte, object type, size and addressing that travel with them. A table with one
 * creator per case feeds the tests that compare kinds. Messages go out through Frame or
 * SerializeTo and come in through the message factory, which picks the class from the kind byte.
 * In that byte bit seven marks the direction to output, bit six marks flow counting, and the lower
 * six bits hold the kind.
 */
#include "AppMessageTestSupport.h"

#include "chordplex/core/AppCHAIInformationMessage.h"
#include "chordplex/core/AppDataTransferMessage.h"
#include "chordplex/core/AppEventMessage.h"
#include "chordplex/core/AppInternalControlMessage.h"
#include "chordplex/core/AppMIDISysex.h"
#include "chordplex/core/AppMessageFactory.h"
#include "chordplex/core/AppModifierMessage.h"
#include "chordplex/core/AppSelectorMessage.h"
#include "chordplex/core/AppTextMessage.h"
#include "chordplex/core/IDataTransferMessage.h"
#include "chordplex/core/IEventMessage.h"
#include "chordplex/core/IMIDISysexMessage.h"
#include "chordplex/core/IModifierMessage.h"
#include "chordplex/core/ISelectorMessage.h"
#include "chordplex/core/ITextMessage.h"

#include <functional>

using namespace AppMessageTest;
using CPCHAI::CBaseAppMessage;

namespace
{
using Make = std::function<CBaseAppMessage*(CPCHAI::CCHAICore*)>;

struct KindCase
{
    const char* name;
    Make make;
    std::uint16_t objectType;
    std::uint8_t kindByte; // as built here
};

// Three different kinds (7, 8 and 9) share the object type 0x82FF, so the type alone does not tell
// them apart. The upper bits vary too: 0x88 is kind 8 with bit seven, 0x48 is kind 8 with bit six,
// and 0xC8 is kind 8 with both.
const KindCase kKinds[] = {
    {"event", [] (auto* c) { return CPCHAI::CAppEventMessage::Create (c); }, 0x8200, 0x41},
    {"modifier", [] (auto* c) { return CPCHAI::CAppModifierMessage::Create (c); }, 0x8201, 0x42},
    {"selector", [] (auto* c) { return CPCHAI::CAppSelectorMessage::Create (c); }, 0x8202, 0x43},
    {"text", [] (auto* c) { return CPCHAI::CAppTextMessage::Create (c); }, 0x8206, 0x44},
    {"sysex", [] (auto* c) { return CPCHAI::CAppMIDISysex::Create (c); }, 0x8204, 0x45},
    {"data transfer", [] (auto* c) { return CPCHAI::CAppDataTransferMessage::Create (c); }, 0x8203, 0x46},
    {"information", [] (auto* c) { return CPCHAI::CAppCHAIInformationMessage::Create (c); }, 0x82FF, 0x07},
    {"connect", [] (auto* c) { return CPCHAI::CAppInternalControlMessage::CreateConnect (c, 1); }, 0x82FF, 0x08},
    {"connect reply", [] (auto* c) { return CPCHAI::CAppInternalControlMessage::CreateConnectReply (c, 7); }, 0x82FF,
     0x88},
    {"query values", [] (auto* c) { return CPCHAI::CAppInternalControlMessage::CreateQueryCurrentParameterValues (c); },
     0x82FF, 0x48},
    {"refresh definition",
     [] (auto* c) { return CPCHAI::CAppInternalControlMessage::CreateRefreshParameterDefinition (c); }, 0x82FF, 0xC8},
    {"shared display", [] (auto* c) { return CPCHAI::CAppInternalControlMessage::CreateSharedDisplayClear (c); },
     0x82FF, 0x49},
};

class AppMessageBase : public WithCore
{
};
} // namespace

TEST_F (AppMessageBase, eachKindTravelsWithItsKindByteAndObjectType)
{
    for (const KindCase& kind : kKinds)
    {
        Ref<CBaseAppMessage> message (kind.make (core));
        ASSERT_TRUE (message) << kind.name;
        EXPECT_EQ (message->GetObjectType(), kind.objectType) << kind.name;
        // Compared by address, so the message must belong to this very core and not to another
        // one.
        EXPECT_EQ (message->GetTrashCan(), &core->GetTrashCan()) << kind.name << " is registered";
        const Framed framed = Frame (*message.get());
        ASSERT_TRUE (framed.added) << kind.name;
        EXPECT_EQ (framed.kindByte, kind.kindByte) << kind.name;
        // The size a message reports has to match the bytes it wrote.
        EXPECT_EQ (framed.reportedSize, framed.payload.size()) << kind.name;
    }
}

TEST_F (AppMessageBase, toOutputSetsBitSevenAndFlowCountingBitSix)
{
    const Bytes payload (32, 0);
    Ref<CPCHAI::CAppModifierMessage> back = Receive<CPCHAI::CAppModifierMessage> (core, payload, true);
    ASSERT_TRUE (back);
    EXPECT_TRUE (back->IsToOutput());
    // 0x80 for output, 0x40 for flow counting and 0x02 for the modifier kind add up to 0xC2. The
    // direction was set on receipt and is kept when the message is framed again.
    EXPECT_EQ (Frame (*back.get()).kindByte, 0xC2);
}

TEST_F (AppMessageBase, downcastsGiveTheViewOfTheirOwnKindOnly)
{
    for (const KindCase& kind : kKinds)
    {
        Ref<CBaseAppMessage> message (kind.make (core));
        CBaseAppMessage* m = message.get();
        // Each line checks both directions: the view exists for its own type and is null for the
        // others. For the 0x82FF kinds all six are null.
        EXPECT_EQ (m->ToEventMessage() != nullptr, kind.objectType == 0x8200) << kind.name;
        EXPECT_EQ (m->ToModifierMessage() != nullptr, kind.objectType == 0x8201) << kind.name;
        EXPECT_EQ (m->ToSelectorMessage() != nullptr, kind.objectType == 0x8202) << kind.name;
        EXPECT_EQ (m->ToDataTransferMessage() != nullptr, kind.objectType == 0x8203) << kind.name;
        EXPECT_EQ (m->ToMIDISysexMessage() != nullptr, kind.objectType == 0x8204) << kind.name;
        EXPECT_EQ (m->ToTextMessage() != nullptr, kind.objectType == 0x8206) << kind.name;
    }
    Ref<CPCHAI::CAppModifierMessage> modifier (CPCHAI::CAppModifierMessage::Create (core));
    CPNS::IModifierMessage* view = modifier->ToModifierMessage();
    view->SetNumber (9);
    EXPECT_EQ (modifier->GetNumber(), 9) << "the view is of the same object";
}

TEST_F (AppMessageBase, onlySysexAndDataTransferAreNotPerformanceTypes)
{
    // The check needs only the object type, not a message.
    EXPECT_FALSE (CBaseAppMessage::IsPerformanceType (0x8203));
    EXPECT_FALSE (CBaseAppMessage::IsPerformanceType (0x8204));
    for (std::uint16_t type : {0x8200, 0x8201, 0x8202, 0x8206, 0x82FF})
        EXPECT_TRUE (CBaseAppMessage::IsPerformanceType (type)) << std::hex << type;
}

TEST_F (AppMessageBase, receivedSizeIsRecordedOnlyWhenBitSixIsSet)
{
    const Bytes payload (40, 0); // longer than a modifier: the rest is ignored
    const std::uint8_t* begin = payload.data();
    // Same bytes and same kind; 0x02 and 0x42 differ only in bit six.
    Ref<CBaseAppMessage> without (CPCHAI::CAppMessageFactory::CreateFromPayload (core, 0x02, begin, begin + 40));
    Ref<CBaseAppMessage> with (CPCHAI::CAppMessageFactory::CreateFromPayload (core, 0x42, begin, begin + 40));
    ASSERT_TRUE (without);
    ASSERT_TRUE (with);
    EXPECT_EQ (without->GetReceivedSize(), 0);
    // The bytes the modifier took, 32, and not the 40 that were offered.
    EXPECT_EQ (with->GetReceivedSize(), 32);
    EXPECT_NE (with->ToModifierMessage(), nullptr);
}

TEST_F (AppMessageBase, kindsOutsideOneToNineAreIgnored)
{
    const Bytes payload (64, 0);
    // Values around the limits: 0x00 and 0x40 both have kind 0, with and without bit six. 0x0A is
    // one past the last kind, and 0x3F and 0xFF both have 63 in the lower six bits.
    for (std::uint8_t kind : {0x00, 0x0A, 0x3F, 0x40, 0xFF})
    {
        Ref<CBaseAppMessage> message (CPCHAI::CAppMessageFactory::CreateFromPayload (core, kind, payload.data(),
                                                                                     payload.data() + payload.size()));
        EXPECT_FALSE (message) << "kind byte " << int (kind);
    }
    Ref<CBaseAppMessage> sharedDisplay (
        CPCHAI::CAppMessageFactory::CreateFromPayload (core, 0x09, payload.data(), payload.data() + payload.size()));
    EXPECT_TRUE (sharedDisplay) << "kind 9 is internal control";
}

TEST_F (AppMessageBase, aReceivedMessageCarriesItsContainersTimeStampSourceAndDestinations)
{
    // The three endpoints differ from one another, so a source taken for a destination, or two
    // destinations in the wrong order, would show.
    const CPNS::Endpoint source (0x11, 2, 3, 0, 4);
    const CPNS::Endpoint first (0x21, 1, 1, 0, 1);
    const CPNS::Endpoint second (0x22, 1, 1, 0, 2);
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x37A4 | CPG::CCPContainerMessage::timeBlock);
    container.SetSource (source);
    // The room for destinations is set before any is added.
    ASSERT_EQ (container.InitializeDestinations (2), 0u);
    container.AddDestination (first);
    container.AddDestination (second);
    container.SetTimeStampSongPosition (77);
    container.SetTimeStampSystemTime (123456789ull);
    container.SetTimeStampFlag (true);
    Ref<CPCHAI::CAppSelectorMessage> selector (CPCHAI::CAppSelectorMessage::Create (core));
    selector->SetValue (5);
    std::uint16_t size = 0;
    ASSERT_TRUE (selector->SerializeTo (container, size));

    // The cast gives null if the first message in the container is of another class, so it is
    // checked before being dereferenced.
    const auto* generic = dynamic_cast<const CPG::CCPMessage_APP_Generic*> (container.GetMessages().GetFirst());
    ASSERT_NE (generic, nullptr);
    // The time stamp and addresses are held by the container and not by the inner message, so the
    // factory needs both.
    Ref<CBaseAppMessage> received (CPCHAI::CAppMessageFactory::CreateReceived (core, container, *generic));
    ASSERT_TRUE (received);
    // Three time stamp setters were called on the container, and three bits are set here. A
    // message built locally has 0.
    EXPECT_EQ (received->GetTimeStampFlags(), 0x8003);
    EXPECT_EQ (received->GetTimeStampSongPosition(), 77u);
    EXPECT_EQ (received->GetTimeStampSystemTime(), 123456789ull);
    EXPECT_EQ (received->GetSource(), source);
    ASSERT_EQ (received->GetDestinationNumber(), 2);
    EXPECT_EQ (received->GetDestination (0), first);
    EXPECT_EQ (received->GetDestination (1), second);
    EXPECT_TRUE (received->GetDestination (2).IsNull()) << "past the capacity";
    EXPECT_EQ (received->ToSelectorMessage()->GetValue(), 5);
}

TEST_F (AppMessageBase, aLocallyBuiltMessageHasNoSourceDestinationsOrTimeStamp)
{
    Ref<CPCHAI::CAppEventMessage> event (CPCHAI::CAppEventMessage::Create (core));
    EXPECT_TRUE (event->GetSource().IsNull());
    // The count is 0, yet asking for index 0 is allowed and gives a null endpoint.
    EXPECT_EQ (event->GetDestinationNumber(), 0);
    EXPECT_TRUE (event->GetDestination (0).IsNull());
    EXPECT_EQ (event->GetTimeStampFlags(), 0);
}

TEST_F (AppMessageBase, aContainerWithoutRoomRefusesTheMessageAndStaysAsItWas)
{
    Ref<CPCHAI::CAppDataTransferMessage> data (CPCHAI::CAppDataTransferMessage::Create (core));
    const Bytes block (1000, 0x5A);
    ASSERT_EQ (data->WriteSendBuffer (0, 1000, block.data()), 0u);
    CPG::CCPContainerMessage container;
    container.SetHeaderWord (0x3784);
    std::uint16_t size = 0;
    ASSERT_TRUE (data->SerializeTo (container, size));
    // Taken after the first message went in, so it is the state a refused second one must leave
    // untouched.
    const std::uint32_t before = container.GetConsolidatedSize();
    // The same message again: it fitted once, but two of 1004 bytes, 2008 together, are more than
    // the container accepts.
    EXPECT_FALSE (data->SerializeTo (container, size));
    // 1004 is the block of 1000 bytes plus 4 more. A caller therefore cannot take a size above
    // zero as a sign of success; only the return value tells.
    EXPECT_EQ (size, 1004) << "the size is reported before the append is tried";
    EXPECT_EQ (container.GetMessageCount(), 1);
    EXPECT_EQ (container.GetConsolidatedSize(), before);
}
