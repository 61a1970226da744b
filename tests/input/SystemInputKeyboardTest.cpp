// The system-input plug-in's keyboard: modifiers, held special keys and typed
// characters, against a recording of the events it posts.
#include "InputTestSupport.h"

using namespace InputTest;
using Events = std::vector<std::string>;

namespace {

class SystemInputKeyboardTest : public CoreFixture {
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        plugin = std::make_unique<QueloServerPluginSystemInput>(std::make_unique<ForwardingEvents>(recorder), nullptr);
    }
    void TearDown() override
    {
        plugin.reset();
        CoreFixture::TearDown();
    }

    Events send(QueloMessages::KeyboardMessage message)
    {
        EXPECT_TRUE(plugin->handleKeyboardMessage(message, raw));
        return recorder.takeEvents();
    }

    QueloServerPluginSystemInputRecorder recorder;
    std::unique_ptr<QueloServerPluginSystemInput> plugin;
};

} // namespace

TEST_F(SystemInputKeyboardTest, CompletePresses)
{
    const struct {
        uint32_t asciiKey;
        Events events;
    } cases[] = {
        {'a', {"char 97 down", "char 97 up"}},
        {0, {}},
        {10, {"key Return down", "key Return up"}},
        {8, {"key Delete down", "key Delete up"}},
        // Escape and space go as characters, not as their keys.
        {27, {"char 27 down", "char 27 up"}},
        {32, {"char 32 down", "char 32 up"}},
        {0x20ac, {"char 8364 down", "char 8364 up"}},
        {0x10061, {"char 97 down", "char 97 up"}},   // the low 16 bits
    };
    for (const auto& test : cases)
        EXPECT_EQ(send(keys(test.asciiKey)), test.events) << test.asciiKey;
}

TEST_F(SystemInputKeyboardTest, KeyDownHoldsSpecialKeysUntilTheNextMessage)
{
    EXPECT_EQ(send(keys(27, true)), Events{"key Escape down"});
    EXPECT_EQ(send(keys('b')), (Events{"key Escape up", "char 98 down", "char 98 up"}));

    EXPECT_EQ(send(keys(8, true)), Events{"key Delete down"});
    EXPECT_EQ(send(keys(10, true)), (Events{"key Delete up", "key Return down"}));
    EXPECT_EQ(send(keys(32, true)), (Events{"key Return up", "key Space down"}));
    // A key-up message releases the held key and posts nothing of its own.
    EXPECT_EQ(send(keys(32, false, true)), Events{"key Space up"});
    EXPECT_EQ(send(keys(32, false, true)), Events{});

    // Any other key-down is a whole character press.
    EXPECT_EQ(send(keys('x', true)), (Events{"char 120 down", "char 120 up"}));
    EXPECT_EQ(send(keys('y')), (Events{"char 121 down", "char 121 up"}));
}

TEST_F(SystemInputKeyboardTest, ModifiersGoDownEveryMessageAndUpWhenCleared)
{
    EXPECT_EQ(send(withModifiers(keys('A'), true, false, false)),
              (Events{"key Shift down", "char 65 down", "char 65 up"}));
    EXPECT_EQ(send(withModifiers(keys('B'), true, false, false)),
              (Events{"key Shift down", "char 66 down", "char 66 up"}));
    EXPECT_EQ(send(withModifiers(keys('c'), false, true, true)),
              (Events{"key Shift up", "key Control down", "key Option down", "char 99 down", "char 99 up"}));
    EXPECT_EQ(send(withModifiers(keys(32, true), true, true, false)),
              (Events{"key Shift down", "key Control down", "key Option up", "key Space down"}));
    // Modifiers first, then the held key, then the new press.
    EXPECT_EQ(send(keys('d')),
              (Events{"key Shift up", "key Control up", "key Space up", "char 100 down", "char 100 up"}));
}

TEST_F(SystemInputKeyboardTest, KeyPressKnowsOnlyTheSpecialKeyCodes)
{
    const struct {
        unsigned short virtualKey;
        bool known;
        Events events;
    } cases[] = {
        {51, true, {"key Delete down", "key Delete up"}},
        {36, true, {"key Return down", "key Return up"}},
        {53, true, {"key Escape down", "key Escape up"}},
        {49, true, {"key Space down", "key Space up"}},
        {56, true, {"key Shift down", "key Shift up"}},
        {59, true, {"key Control down", "key Control up"}},
        {58, true, {"key Option down", "key Option up"}},
        {0, false, {}},
        {50, false, {}},
        {65535, false, {}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(plugin->keyPress(test.virtualKey), test.known) << test.virtualKey;
        EXPECT_EQ(recorder.takeEvents(), test.events) << test.virtualKey;
    }
}

TEST_F(SystemInputKeyboardTest, EveryKeyboardMessageIsHandledHere)
{
    FrontClientPlugin front;
    front.inFront = true;
    QueloMessages::KeyboardMessage message = keys('q');
    EXPECT_TRUE(core().handleKeyboardMessage(message, raw, 2));
    EXPECT_EQ(front.received, 0);
    EXPECT_EQ(recorder.takeEvents(), (Events{"char 113 down", "char 113 up"}));
}
