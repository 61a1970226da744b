// The wire encoding of the message schema, checked byte for byte.
#include "QueloMessages.pb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace QueloMessages;
using QueloTest::toHex;

namespace {

std::string hexOf(const std::string& hexWithSpaces)
{
    auto bytes = QueloTest::hexBytes(hexWithSpaces);
    return toHex(std::string(bytes.begin(), bytes.end()));
}

std::string bytesOf(const std::string& hex)
{
    auto bytes = QueloTest::hexBytes(hex);
    return std::string(bytes.begin(), bytes.end());
}

struct EncodingCase {
    const char* name;
    std::function<std::unique_ptr<google::protobuf::Message>()> build;
    const char* hex;
};

std::unique_ptr<google::protobuf::Message> panStart()
{
    auto message = std::make_unique<QueloMessage>();
    message->set_gesture(PanGesture);
    message->set_timestamp(1000);
    PanMessage* pan = message->mutable_pan();
    pan->set_start(true);
    pan->set_end(false);
    pan->set_numberoftouches(2);
    pan->set_translationx(-3);
    pan->set_translationy(12);
    return message;
}

std::unique_ptr<google::protobuf::Message> fullKeyboard()
{
    auto message = std::make_unique<KeyboardMessage>();
    message->set_asciikey(65);
    message->set_shiftmodifier(true);
    message->set_ctrlmodifier(true);
    message->set_altmodifier(true);
    message->set_asciikeydown(true);
    message->set_asciikeyup(true);
    return message;
}

std::unique_ptr<google::protobuf::Message> undoItem()
{
    auto item = std::make_unique<ActionItem>();
    item->set_version(1);
    item->set_domain("sketchup");
    item->set_title("Undo");
    item->set_description("");
    item->set_actioncode("$editUndo:$");
    return item;
}

std::unique_ptr<google::protobuf::Message> broadcastContext()
{
    auto context = std::make_unique<ContextMessage>();
    context->set_timestamp(1000);
    context->set_activeprocessid(500);
    context->set_activeprocessname("");
    context->set_menufileref(0);
    return context;
}

std::unique_ptr<google::protobuf::Message> contextWithDevice()
{
    auto context = std::make_unique<ContextMessage>();
    context->set_deviceid(3);
    context->set_timestamp(1000);
    context->set_menufileref(2);
    return context;
}

std::unique_ptr<google::protobuf::Message> screenshotRequest()
{
    auto screenshot = std::make_unique<ScreenshotMessage>();
    screenshot->set_deviceid(2);
    screenshot->set_timestamp(5);
    screenshot->set_requestid(9);
    screenshot->mutable_request()->set_imagewidth(640);
    return screenshot;
}

std::unique_ptr<google::protobuf::Message> negativeTranslation()
{
    auto pan = std::make_unique<PanMessage>();
    pan->set_translationx(-1);
    return pan;
}

const EncodingCase kEncodingCases[] = {
    {"pan start", panStart, "08 03 10 E8 07 32 13 08 01 10 00 18 02 20 FD FF FF FF FF FF FF FF FF 01 28 0C"},
    {"keyboard, fields by number", fullKeyboard, "08 41 10 01 18 01 20 01 28 01 30 01"},
    {"empty ping", [] { return std::make_unique<PingMessage>(); }, ""},
    {"undo item with empty description", undoItem,
     "08 01 12 08 73 6B 65 74 63 68 75 70 1A 04 55 6E 64 6F 22 00 2A 0B 24 65 64 69 74 55 6E 64 6F 3A 24"},
    {"broadcast context", broadcastContext, "08 E8 07 10 F4 03 1A 00 20 00"},
    {"context, deviceId after menuFileRef", contextWithDevice, "08 E8 07 20 02 28 03"},
    {"screenshot request", screenshotRequest, "08 05 10 09 1A 03 08 80 05 28 02"},
    {"negative int32 takes ten bytes", negativeTranslation, "20 FF FF FF FF FF FF FF FF FF 01"},
};

} // namespace

TEST(Messages, EncodeByteExamples)
{
    for (const EncodingCase& testCase : kEncodingCases) {
        SCOPED_TRACE(testCase.name);
        auto message = testCase.build();
        EXPECT_EQ(toHex(message->SerializePartialAsString()), hexOf(testCase.hex));

        // Decoding the same bytes gives back an equal encoding.
        std::unique_ptr<google::protobuf::Message> decoded(message->New());
        decoded->ParsePartialFromString(bytesOf(testCase.hex));
        EXPECT_EQ(decoded->SerializePartialAsString(), message->SerializePartialAsString());
    }
}

TEST(Messages, UnsetFieldsReadSchemaDefaults)
{
    ActionItem item;
    item.set_title("t");
    item.set_actioncode("c");
    EXPECT_EQ(item.version(), 1u);
    EXPECT_EQ(item.domain(), "system");
    EXPECT_EQ(item.description(), "");
    EXPECT_EQ(item.systemsupport(), ActionItem::ActionItemSystemSupportAny);
    EXPECT_EQ(item.executiontype(), ActionItem::ActionItemExecutionOnly);
    EXPECT_FLOAT_EQ(item.relativesize(), 1.0f);

    ContextMessage context;
    context.set_timestamp(7);
    EXPECT_EQ(toHex(context.SerializePartialAsString()), "08 07");
    EXPECT_EQ(context.deviceid(), 0u);
    EXPECT_EQ(context.menufileref(), 0u);
    EXPECT_FALSE(context.supportstapareas());
    EXPECT_EQ(context.currenttaparea(), DoubleTapMessage::TapAreaNone);
    EXPECT_EQ(context.activedomain(), "system");

    MenuMessage menu;
    menu.set_state(MenuMessage::MenuStateStart);
    EXPECT_EQ(menu.numfingers(), 99);
    EXPECT_EQ(menu.nodedirection(), 99);
    EXPECT_EQ(menu.leafdirection(), 99);

    ScreenshotMessage screenshot;
    EXPECT_EQ(screenshot.request().imagewidth(), 1024u);
    EXPECT_EQ(screenshot.request().imageheight(), 768u);
    EXPECT_FLOAT_EQ(screenshot.request().imagequality(), 1.0f);

    EXPECT_EQ(FileRequestMessage().inlinetransfermaxsize(), 16384u);
    EXPECT_EQ(FileResponseOOBChunk().payloadchunkcount(), 1u);
    EXPECT_EQ(FileResponseMessage().transfertype(), FileResponseMessage::FileTransferNone);
    EXPECT_EQ(PinchMessage().scale(), 10000000u);
    EXPECT_TRUE(TapMessage().end());
    EXPECT_FALSE(TapMessage().start());
    EXPECT_EQ(ActionItemSet().menutype(), ActionItemSet::ActionMenuSetDirectionalMenu);
    EXPECT_FALSE(PluginRegistrationMessage().capabilities().supportstapareas());
    EXPECT_EQ(QueloMessage().pan().numberoftouches(), 0u);
}

TEST(Messages, UnknownNumbersAreKeptAndWrittenAgain)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<google::protobuf::Message>()> make;
        const char* payload;
        std::function<void(const google::protobuf::Message&)> check;
        const char* reencoded;
    };
    const Case cases[] = {
        {"menu numFingers 7 reads 99", [] { return std::make_unique<MenuMessage>(); }, "20 07 28 00 30 01 38 01",
         [](const google::protobuf::Message& m) {
             EXPECT_EQ(static_cast<const MenuMessage&>(m).numfingers(), MenuMessage::MenuNumFingersNone);
             EXPECT_FALSE(static_cast<const MenuMessage&>(m).has_numfingers());
         },
         "28 00 30 01 38 01 20 07"},
        {"gesture 5 reads as a tap", [] { return std::make_unique<QueloMessage>(); }, "08 05 10 01",
         [](const google::protobuf::Message& m) {
             EXPECT_EQ(static_cast<const QueloMessage&>(m).gesture(), TapGesture);
         },
         "10 01 08 05"},
        {"unknown field after known ones", [] { return std::make_unique<PingMessage>(); }, "A0 06 2A 08 07",
         [](const google::protobuf::Message& m) {
             EXPECT_EQ(static_cast<const PingMessage&>(m).timestamp(), 7u);
         },
         "08 07 A0 06 2A"},
        {"action item set field 8", [] { return std::make_unique<ActionItemSet>(); }, "42 01 41",
         [](const google::protobuf::Message& m) {
             EXPECT_EQ(m.GetReflection()->GetUnknownFields(m).field_count(), 1);
         },
         "42 01 41"},
        {"activity type 7 reads ActivityNone", [] { return std::make_unique<ActionItemActivityMessage>(); }, "20 07",
         [](const google::protobuf::Message& m) {
             EXPECT_EQ(static_cast<const ActionItemActivityMessage&>(m).activitytype(),
                       ActionItemActivityMessage::ActivityNone);
         },
         "20 07"},
        {"empty gesture payload", [] { return std::make_unique<QueloMessage>(); }, "",
         [](const google::protobuf::Message& m) {
             const auto& gesture = static_cast<const QueloMessage&>(m);
             EXPECT_EQ(gesture.gesture(), TapGesture);
             EXPECT_EQ(gesture.timestamp(), 0u);
             EXPECT_FALSE(gesture.IsInitialized());
         },
         ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto message = testCase.make();
        message->ParsePartialFromString(bytesOf(testCase.payload));
        testCase.check(*message);
        EXPECT_EQ(toHex(message->SerializePartialAsString()), hexOf(testCase.reencoded));
    }
}

TEST(Messages, GestureNamesForUsageKeys)
{
    EXPECT_EQ(GestureType_descriptor()->FindValueByNumber(PanGesture)->name(), "PanGesture");
    EXPECT_EQ(GestureType_descriptor()->FindValueByNumber(RotateGesture)->name(), "RotateGesture");
    EXPECT_EQ(GestureType_descriptor()->FindValueByNumber(5), nullptr);
}

TEST(Messages, MessageTypeNumbers)
{
    const std::pair<MessageType, int> numbers[] = {
        {MessageUnknownMessage, 0},          {MessageQueloMessage, 1},
        {MessagePingMessage, 2},             {MessageContextMessage, 4},
        {MessageFileRequestMessage, 5},      {MessageFileResponseMessage, 6},
        {MessageFileResponseOOBChunkMessage, 7}, {MessageScreenshotMessage, 8},
        {MessageMenuMessage, 9},             {MessageKeyboardMessage, 10},
        {MessageOpcodeMessage, 11},          {MessageDeviceHelloMessage, 12},
        {MessageServerHelloMessage, 13},     {MessageAuthRequestMessage, 14},
        {MessageAuthResponseMessage, 15},    {MessagePluginRegistrationMessage, 16},
        {MessageActionItemSetPushMessage, 17}, {MessageActionItemPushMessage, 18},
        {MessageActionItemActivityMessage, 19},
    };
    for (auto [type, number] : numbers)
        EXPECT_EQ(static_cast<int>(type), number);
    EXPECT_FALSE(MessageType_IsValid(3));
    EXPECT_FALSE(MessageType_IsValid(20));
}
