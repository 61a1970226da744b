// Tablet messages on their way to the host plug-in in front: raw frames,
// byte for byte, or on to the next plug-in when no host is in front.
#include "Linux/QueloPngEncoder.h"
#include "NamedPipeTestSupport.h"
#include "QueloRingMenu.h"

#include <algorithm>

using namespace HostLinkTest;
using Raw = QueloPBStream::QueloPBStreamMessage;
using Activity = QueloMessages::ActionItemActivityMessage;

namespace {

const unsigned kHostPid = 4100;

// One tablet message: its frame and how the core dispatches it.
struct TabletCase {
    const char* label;
    std::string frame;
    std::function<bool(QueloServer&, Raw&, QueloRingMenu*)> dispatch;
};

Raw rawOf(std::string& frame)
{
    Raw raw;
    raw.type = static_cast<unsigned char>(frame[0]);
    raw.data = frame.data();
    raw.length = static_cast<uint32_t>(frame.size());
    return raw;
}

QueloMessages::MenuMessage menu(int finger, int node, int leaf, int state)
{
    QueloMessages::MenuMessage message;
    message.set_numfingers(static_cast<QueloMessages::MenuMessage::MenuNumFingers>(finger));
    message.set_nodedirection(static_cast<QueloMessages::MenuMessage::MenuDirection>(node));
    message.set_leafdirection(static_cast<QueloMessages::MenuMessage::MenuDirection>(leaf));
    message.set_state(static_cast<QueloMessages::MenuMessage::MenuState>(state));
    return message;
}

TabletCase menuCase(const char* label, int finger, int node, int leaf, int state)
{
    QueloMessages::MenuMessage message = menu(finger, node, leaf, state);
    return {label, frameBytes(QueloMessages::MessageMenuMessage, message),
            [message](QueloServer& s, Raw& raw, QueloRingMenu*) mutable {
                return s.handleMenuMessage(message, raw, 7);
            }};
}

TabletCase activityCase(const char* label, Activity::ActivityType type)
{
    Activity message;
    message.set_timestamp(5);
    message.set_actionsetuuid("ring");
    message.set_activitytype(type);
    message.set_activityimageindex(0);
    return {label, frameBytes(QueloMessages::MessageActionItemActivityMessage, message),
            [message](QueloServer& s, Raw& raw, QueloRingMenu* ring) mutable {
                return s.handleActionItemActivityMessage(message, raw, ring);
            }};
}

// The kinds a host in front receives.
std::vector<TabletCase> forwardedCases()
{
    QueloMessages::QueloMessage pan;
    pan.set_gesture(QueloMessages::PanGesture);
    pan.set_timestamp(123456);
    pan.mutable_pan()->set_start(true);
    pan.mutable_pan()->set_end(false);
    pan.mutable_pan()->set_numberoftouches(2);
    pan.mutable_pan()->set_translationx(-17);
    QueloMessages::OpcodeMessage opcode;
    opcode.set_opcode(132);
    QueloMessages::ScreenshotMessage screenshot;
    screenshot.set_timestamp(9);
    screenshot.set_requestid(31);
    screenshot.set_deviceid(7);
    QueloMessages::ActionItemPushMessage push;
    push.set_timestamp(2);
    push.add_actionitems()->set_title("tablet item");
    QueloMessages::KeyboardMessage unknownBody;
    unknownBody.set_asciikey('u');
    return {
        {"pan", frameBytes(QueloMessages::MessageQueloMessage, pan),
         [pan](QueloServer& s, Raw& raw, QueloRingMenu*) mutable { return s.handleQueloMessage(pan, raw, 7); }},
        {"opcode", frameBytes(QueloMessages::MessageOpcodeMessage, opcode),
         [opcode](QueloServer& s, Raw& raw, QueloRingMenu*) mutable { return s.handleOpcodeMessage(opcode, raw, 7); }},
        {"screenshot", frameBytes(QueloMessages::MessageScreenshotMessage, screenshot),
         [screenshot](QueloServer& s, Raw& raw, QueloRingMenu*) mutable {
             return s.handleScreenshotMessage(screenshot, raw, 7);
         }},
        {"tablet push", frameBytes(QueloMessages::MessageActionItemPushMessage, push),
         [push](QueloServer& s, Raw& raw, QueloRingMenu*) mutable { return s.handleActionItemPushMessage(push, raw); }},
        {"unknown kind", frameBytes(static_cast<QueloMessages::MessageType>(77), unknownBody),
         [](QueloServer& s, Raw& raw, QueloRingMenu*) { return s.handleUnknownMessage(77, raw, 7); }},
        activityCase("executed item", Activity::ActivityExecute),
        menuCase("menu opening", 99, 99, 99, 1),
        menuCase("executed choice", 0, 1, 2, 4),
    };
}

class NamedPipeForwardTest : public NamedPipeFixture {
protected:
    // Dispatches each case; returns the concatenated frames of those that
    // reported handled.
    std::string dispatchAll(std::vector<TabletCase> cases, std::vector<bool>& answers)
    {
        std::string handled;
        for (TabletCase& item : cases) {
            Raw raw = rawOf(item.frame);
            bool answer = item.dispatch(server(), raw, &ringMenu);
            answers.push_back(answer);
            if (answer)
                handled += item.frame;
        }
        return handled;
    }

    QueloRingMenu ringMenu;
};

} // namespace

TEST_F(NamedPipeForwardTest, EachKindReachesTheHostInFrontByteForByteAndKeysNever)
{
    auto host = hostInFront(kHostPid);
    std::vector<TabletCase> cases = forwardedCases();
    std::string expected;
    for (const TabletCase& item : cases)
        expected += item.frame;

    std::vector<bool> answers;
    dispatchAll(cases, answers);
    QueloMessages::KeyboardMessage key;
    key.set_asciikey('k');
    std::string keyFrame = frameBytes(QueloMessages::MessageKeyboardMessage, key);
    Raw keyRaw = rawOf(keyFrame);
    EXPECT_FALSE(server().handleKeyboardMessage(key, keyRaw, 7)) << "no plug-in here takes keys";
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(answers[i]) << cases[i].label;

    std::string received = readBytes(*host, expected.size() + 1, std::chrono::seconds(1));
    EXPECT_EQ(QueloTest::toHex(received), QueloTest::toHex(expected));
}

TEST_F(NamedPipeForwardTest, WithoutAHostInFrontMessagesPassOnAndOnlyActivitiesStop)
{
    auto host = connectListedHost(kHostPid);
    server().updatePID(kHostPid + 1);
    std::vector<TabletCase> cases = forwardedCases();
    std::vector<TabletCase> consumed = {
        activityCase("start", Activity::ActivityStart),
        activityCase("highlight", Activity::ActivityHighlight),
        activityCase("cancel", Activity::ActivityCancel),
        activityCase("none", Activity::ActivityNone),
    };
    cases.insert(cases.end(), consumed.begin(), consumed.end());

    std::vector<bool> answers;
    std::string handled = dispatchAll(cases, answers);
    for (size_t i = 0; i < cases.size(); ++i) {
        bool stopsHere = i >= cases.size() - consumed.size();
        EXPECT_EQ(answers[i], stopsHere) << cases[i].label;
    }
    EXPECT_EQ(readBytes(*host, 1, std::chrono::milliseconds(300)), "") << "the host is not in front";
}

TEST_F(NamedPipeForwardTest, BeforeStartEveryMessagePassesOn)
{
    QueloServerPluginNamedPipe idle;
    std::string frame = forwardedCases().front().frame;
    Raw raw = rawOf(frame);
    QueloMessages::QueloMessage gesture;
    QueloMessages::OpcodeMessage opcode;
    QueloMessages::MenuMessage opening = menu(99, 99, 99, 1);
    Activity start;
    start.set_activitytype(Activity::ActivityStart);
    QueloMessages::ContextMessage context;
    EXPECT_FALSE(idle.handleQueloMessage(gesture, raw));
    EXPECT_FALSE(idle.handleOpcodeMessage(opcode, raw));
    EXPECT_FALSE(idle.handleUnknownMessage(77, raw));
    EXPECT_FALSE(idle.handleMenuMessage(opening, raw));
    EXPECT_FALSE(idle.handleActionItemActivityMessage(start, raw, &ringMenu));
    EXPECT_FALSE(idle.provideCurrentContext(context));
    EXPECT_FALSE(idle.willConsumePanCommand());
    EXPECT_FALSE(idle.recognizePID(kHostPid));
    EXPECT_EQ(idle.pluginName(), "");
    idle.shutdown();
}

TEST_F(NamedPipeForwardTest, MenuStepsAreDrawnAndOnlyTheOpeningAndTheChoiceGoToTheHost)
{
    auto host = hostInFront(kHostPid);
    overlays.clear();
    struct MenuStep {
        int finger, node, leaf, state;
        bool drawn;
        bool forwarded;
    };
    std::vector<MenuStep> steps = {
        {99, 99, 99, 1, false, true},   // the opening
        {0, 99, 99, 1, true, false},    // nodes of one finger
        {0, 1, 99, 3, true, false},     // leaves of a node
        {0, 1, 2, 3, true, false},      // a highlighted leaf
        {1, 2, 3, 2, true, false},      // cancel
        {0, 1, 2, 4, true, true},       // the executed choice
    };
    std::string expected;
    std::vector<std::vector<long long>> drawn;
    for (const MenuStep& step : steps) {
        TabletCase item = menuCase("menu", step.finger, step.node, step.leaf, step.state);
        Raw raw = rawOf(item.frame);
        EXPECT_TRUE(item.dispatch(server(), raw, &ringMenu)) << step.finger << step.node << step.leaf << step.state;
        if (step.forwarded)
            expected += item.frame;
        if (step.drawn)
            drawn.push_back({step.finger, step.node, step.leaf, step.state});
    }
    EXPECT_EQ(recorded("Overlay::ShowOverlay"), drawn);
    EXPECT_EQ(QueloTest::toHex(readBytes(*host, expected.size() + 1, std::chrono::seconds(1))),
              QueloTest::toHex(expected));
}

TEST_F(NamedPipeForwardTest, RingMenuActivitiesShowAndHideTheTabletsImages)
{
    auto host = hostInFront(kHostPid);
    // A real picture: bytes that are no picture are not stored.
    std::string image;
    ASSERT_TRUE(QueloPngEncoder::encodeRgb(
        2, 1, [](unsigned, unsigned char* rgb) { std::fill(rgb, rgb + 6, 200); }, image));
    ringMenu.storeOverlayImage("ring", image.data(), image.size());
    overlays.clear();
    for (auto type : {Activity::ActivityStart, Activity::ActivityHighlight, Activity::ActivityCancel,
                      Activity::ActivityExecute}) {
        TabletCase item = activityCase("activity", type);
        Raw raw = rawOf(item.frame);
        EXPECT_TRUE(item.dispatch(server(), raw, &ringMenu)) << type;
    }
    std::vector<OverlayCall> shown = overlays.callsNamed("RingOverlay::ShowOverlay");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, image);
    EXPECT_EQ(shown[1].text, image);
    EXPECT_EQ(shown[2].numbers, std::vector<long long>{0});
    EXPECT_EQ(shown[3].numbers, std::vector<long long>{0});
}
