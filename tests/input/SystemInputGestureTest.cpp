// The system-input plug-in's gestures and opcodes against a recording of the
// events it posts.
#include "InputTestSupport.h"

#include <cmath>
#include <limits>

using namespace InputTest;
using Events = std::vector<std::string>;

namespace {

struct Step {
    QueloMessages::QueloMessage message;
    bool handled;
};

struct GestureCase {
    const char* name;
    std::vector<Step> steps;
    Events events;
};

class SystemInputGestureTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        recorder.setPointerLocation(QueloInputPoint{100, 200});
        plugin = std::make_unique<QueloServerPluginSystemInput>(std::make_unique<ForwardingEvents>(recorder), nullptr);
    }
    void TearDown() override
    {
        plugin.reset();
        CoreFixture::TearDown();
    }

    void run(const GestureCase& test)
    {
        for (size_t i = 0; i < test.steps.size(); ++i) {
            QueloMessages::QueloMessage message = test.steps[i].message;
            EXPECT_EQ(plugin->handleQueloMessage(message, raw), test.steps[i].handled) << test.name << " step " << i;
        }
        EXPECT_EQ(recorder.takeEvents(), test.events) << test.name;
    }

    QueloServerPluginSystemInputRecorder recorder;
    std::unique_ptr<QueloServerPluginSystemInput> plugin;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

} // namespace

TEST_F(SystemInputGestureTest, TapsClicksAndTheHeldButton)
{
    const GestureCase cases[] = {
        {"two-finger tap", {{tap(2), true}}, {"right down 1", "right up 1"}},
        {"start then end", {{tapStart(), true}, {tap(1), true}}, {"left down 1", "left up 1"}},
        {"two starts press once", {{tapStart(), true}, {tapStart(), true}, {tap(1), true}},
         {"left down 1", "left up 1"}},
        {"end alone clicks", {{tap(1), true}}, {"left down 1", "left up 1"}},
        {"neither start nor end", {{tap(1, false, false), true}}, {}},
        {"no touches releases but passes on", {{tapStart(), true}, {tap(0), false}, {tap(0), false}},
         {"left down 1", "left up 1"}},
        {"no touches, nothing held", {{tap(0), false}}, {}},
        {"three touches", {{tap(3), false}}, {}},
        {"double tap", {{doubleTap(1), true}},
         {"left down 1", "left down 1", "left up 2", "left down 2", "left up 2"}},
        {"double tap while held", {{tapStart(), true}, {doubleTap(1), true}},
         {"left down 1", "left down 1", "left up 2", "left down 2", "left up 2"}},
        {"held stays held after a double tap", {{tapStart(), true}, {doubleTap(1), true}, {tap(0), false}},
         {"left down 1", "left down 1", "left up 2", "left down 2", "left up 2", "left up 1"}},
        {"two-finger double tap", {{doubleTap(2), false}}, {}},
        {"drag is swallowed", {{gesture(QueloMessages::DragGesture), true}}, {}},
        {"pinch passes on", {{gesture(QueloMessages::PinchGesture), false}}, {}},
        {"rotation passes on", {{gesture(QueloMessages::RotateGesture), false}}, {}},
    };
    for (const GestureCase& test : cases) {
        run(test);
        plugin->shutdown();
        recorder.takeEvents();
    }
}

TEST_F(SystemInputGestureTest, OneFingerPansMoveOrDragThePointer)
{
    recorder.setDisplays({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    const GestureCase cases[] = {
        {"move by velocity / 20", {{pan(1, 40, -20), true}}, {"move 102,199"}},
        {"fractions add up", {{pan(1, 10, 0), true}, {pan(1, 10, 0), true}}, {"move 100.5,200", "move 101,200"}},
        {"drag while held", {{tapStart(), true}, {pan(1, 40, 0), true}, {tap(1), true}},
         {"left down 1", "drag 102,200", "left up 1"}},
        {"not a number stands still", {{pan(1, kNaN, kNaN), true}}, {"move 100,200"}},
        {"infinity stands still", {{pan(1, kInfinity, -kInfinity), true}}, {"move 100,200"}},
        {"clamped right and down", {{pan(1, 1e9f, 1e9f), true}}, {"move 1919,1079"}},
        {"clamped left and up", {{pan(1, -1e9f, -1e9f), true}}, {"move 0,0"}},
        {"onto the next display", {{pan(1, 40000, 0), true}}, {"move 2100,200"}},
        {"three fingers", {{pan(3, 40, 40), false}}, {}},
    };
    for (const GestureCase& test : cases) {
        recorder.setPointerLocation(QueloInputPoint{100, 200});
        run(test);
    }
}

TEST(SystemInputValidateCursorPos, KeepsThePointOnTheDisplayUnderThePointer)
{
    QueloServerPluginSystemInputRecorder recorder;
    recorder.setDisplays({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}});
    struct Case {
        QueloInputPoint pointer;
        QueloInputPoint point;
        QueloInputPoint expected;
    } cases[] = {
        {{2000, 500}, {2000, 5000}, {2000, 1023}},   // the second display is shorter
        {{2000, 500}, {9000, -4}, {3199, 0}},
        {{1919, 5}, {1920, 5}, {1920, 5}},           // on a display: unchanged
        {{10, 10}, {1919.5, 1079.5}, {1919.5, 1079.5}},
        {{10, 10}, {-0.5, 3}, {0, 3}},
        {{5000, 5000}, {-7, -7}, {-7, -7}},          // the pointer is on no display
    };
    for (const Case& test : cases) {
        recorder.setPointerLocation(test.pointer);
        QueloInputPoint point = test.point;
        ValidateCursorPos(&point, recorder);
        EXPECT_DOUBLE_EQ(point.x, test.expected.x);
        EXPECT_DOUBLE_EQ(point.y, test.expected.y);
    }
    ValidateCursorPos(nullptr, recorder);
}

TEST_F(SystemInputGestureTest, TwoFingerPansScrollOneClickPerStep)
{
    const struct {
        int32_t translationY;
        Events events;
    } cases[] = {
        {0, {}},
        {9, {}},
        {-9, {}},
        {10, {"scroll -1"}},
        {-10, {"scroll 1"}},
        {25, {"scroll -2"}},
        {-39, {"scroll 3"}},
        {209, {"scroll -20"}},
        {210, {"scroll -20"}},
        {1000000, {"scroll -20"}},
        {-1000000, {"scroll 20"}},
        {std::numeric_limits<int32_t>::min(), {"scroll 20"}},
        {std::numeric_limits<int32_t>::max(), {"scroll -20"}},
    };
    for (const auto& test : cases) {
        QueloMessages::QueloMessage message = scrollPan(test.translationY);
        EXPECT_TRUE(plugin->handleQueloMessage(message, raw)) << test.translationY;
        EXPECT_EQ(recorder.takeEvents(), test.events) << test.translationY;
    }
}

TEST_F(SystemInputGestureTest, OpcodesAndScrollingStepAsideForAFrontClient)
{
    FrontClientPlugin front;
    QueloMessages::OpcodeMessage opcode;
    for (int code : {131, 132, 133, 134}) {
        opcode.set_opcode(code);
        EXPECT_EQ(plugin->handleOpcodeMessage(opcode, raw), code == 132 || code == 133) << code;
    }

    front.inFront = true;
    for (int code : {132, 133}) {
        opcode.set_opcode(code);
        EXPECT_FALSE(plugin->handleOpcodeMessage(opcode, raw)) << code;
    }
    QueloMessages::QueloMessage scroll = scrollPan(50);
    EXPECT_FALSE(plugin->handleQueloMessage(scroll, raw));
    EXPECT_EQ(recorder.takeEvents(), Events{});

    // Through the core the declined scroll reaches the front client, while a
    // one-finger pan and a tap stay here whatever is in front.
    EXPECT_TRUE(core().handleQueloMessage(scroll, raw, 3));
    EXPECT_EQ(front.received, 1);
    QueloMessages::QueloMessage move = pan(1, 20, 0);
    QueloMessages::QueloMessage click = tap(2);
    EXPECT_TRUE(core().handleQueloMessage(move, raw, 3));
    EXPECT_TRUE(core().handleQueloMessage(click, raw, 3));
    EXPECT_EQ(front.received, 1);
    EXPECT_EQ(recorder.takeEvents(), (Events{"move 101,200", "right down 1", "right up 1"}));
}

TEST_F(SystemInputGestureTest, ShutdownAndDestructionReleaseWhatIsHeld)
{
    QueloMessages::QueloMessage start = tapStart();
    plugin->handleQueloMessage(start, raw);
    QueloMessages::KeyboardMessage escape = withModifiers(keys(27, true), true, true, false);
    plugin->handleKeyboardMessage(escape, raw);
    recorder.takeEvents();

    plugin->shutdown();
    EXPECT_EQ(recorder.takeEvents(), (Events{"left up 1", "key Shift up", "key Control up", "key Escape up"}));
    plugin->shutdown();
    EXPECT_EQ(recorder.takeEvents(), Events{});

    plugin->handleQueloMessage(start, raw);
    plugin->handleKeyboardMessage(escape, raw);
    recorder.takeEvents();
    plugin.reset();
    EXPECT_EQ(recorder.takeEvents(), (Events{"left up 1", "key Shift up", "key Control up", "key Escape up"}));
}

TEST_F(SystemInputGestureTest, IsTheFirstPluginAndKeepsTheDefaultContext)
{
    EXPECT_EQ(plugin->priority(), 0);
    EXPECT_EQ(plugin->pluginName(), "system");
    FrontClientPlugin front;
    std::vector<QueloServer::QueloServerPluginEntry> entries = core().pluginEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].plugin, plugin.get());

    QueloMessages::ContextMessage context;
    context.set_timestamp(5);
    context.set_activedomain("sketchup");
    std::string before = context.SerializePartialAsString();
    EXPECT_TRUE(plugin->provideDefaultContext(context));
    EXPECT_EQ(context.SerializePartialAsString(), before);
}
