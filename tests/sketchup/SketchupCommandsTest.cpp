// The Ruby command texts and the string-literal escaping, without sockets.
#include "QueloSketchupCommands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using namespace QueloMessages;
using namespace QueloSketchupCommands;
using namespace std::string_literals;

QueloMessage doubleTap(unsigned touches, DoubleTapMessage::TapArea area)
{
    QueloMessage message;
    message.set_gesture(DoubleTapGesture);
    message.mutable_doubletap()->set_numberoftouches(touches);
    message.mutable_doubletap()->set_taparea(area);
    return message;
}

QueloMessage pan(unsigned touches, bool start, bool end, int x, int y)
{
    QueloMessage message;
    message.set_gesture(PanGesture);
    PanMessage* step = message.mutable_pan();
    step->set_numberoftouches(touches);
    step->set_start(start);
    step->set_end(end);
    step->set_translationx(x);
    step->set_translationy(y);
    return message;
}

QueloMessage pinch(bool start, bool end, unsigned scale)
{
    QueloMessage message;
    message.set_gesture(PinchGesture);
    message.mutable_pinch()->set_start(start);
    message.mutable_pinch()->set_end(end);
    message.mutable_pinch()->set_scale(scale);
    return message;
}

TEST(SketchupCommandsTest, GesturesBecomeTheirTexts)
{
    // Tap area 9, which this schema does not know, as a newer tablet sends it.
    QueloMessage unknownArea;
    ASSERT_TRUE(unknownArea.ParsePartialFromString(std::string("\x08\x01\x10\x01\x22\x04\x08\x02\x10\x09", 10)));
    ASSERT_EQ(unknownArea.doubletap().numberoftouches(), 2u);
    QueloMessage rotation;
    rotation.set_gesture(RotateGesture);
    rotation.mutable_rotate()->set_start(true);
    rotation.mutable_rotate()->set_end(false);
    const struct {
        const char* what;
        QueloMessage message;
        const char* text;
    } cases[] = {
        { "perspective", doubleTap(2, DoubleTapMessage::TapAreaNone), "_PerspectiveView" },
        { "back", doubleTap(2, DoubleTapMessage::TapAreaTop), "_BackView" },
        { "right", doubleTap(2, DoubleTapMessage::TapAreaRight), "_RightView" },
        { "front", doubleTap(2, DoubleTapMessage::TapAreaBottom), "_FrontView" },
        { "left", doubleTap(2, DoubleTapMessage::TapAreaLeft), "_LeftView" },
        { "top", doubleTap(2, DoubleTapMessage::TapAreaCenter), "_TopView" },
        { "zoom extents", doubleTap(2, DoubleTapMessage::TapZoomExtents), "_ZoomExtView" },
        { "three-touch double tap", doubleTap(3, DoubleTapMessage::TapAreaTop), "" },
        { "unknown tap area", unknownArea, "" },
        { "pinch", pinch(true, false, 10000000), "_zoom(1,0,10000000,0);" },
        { "pinch scale past 2^31 stays unsigned", pinch(false, true, 4000000000u), "_zoom(0,1,4000000000,0);" },
        { "two-finger pan", pan(2, true, false, -15, 7), "_pan(1,0,-15,7,0);" },
        { "three-finger pan", pan(3, false, true, 4, -2147483647 - 1), "_orbit(0,1,4,-2147483648,0);" },
        { "four-finger pan", pan(4, true, true, 1, 1), "" },
        { "rotation", rotation, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(gestureCommand(c.message), c.text) << c.what;
}

TEST(SketchupCommandsTest, OutsideTextCannotLeaveItsLiteral)
{
    const struct {
        const char* what;
        std::string text;
        std::string content;
    } cases[] = {
        { "plain", "selectLineTool:", "selectLineTool:" },
        { "double quote", "a\"b", "a\\\"b" },
        { "backslash", "a\\b", "a\\\\b" },
        { "backslash before quote", "\\\"", "\\\\\\\"" },
        { "interpolation", "#{`id`}", "\\#{`id`}" },
        { "terminator", "50%", "50\\x25" },
        { "control bytes and DEL", "\n\t\x01\x7f", "\\x0A\\x09\\x01\\x7F" },
        { "zero byte in the middle", "a\0b"s, "a\\x00b" },
        { "valid UTF-8 as it stands", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
            "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80" },
        { "invalid UTF-8 escaped", "\xff\xc3(\xed\xa0\x80", "\\xFF\\xC3(\\xED\\xA0\\x80" },
        { "truncated sequence at the end", "x\xe2\x82", "x\\xE2\\x82" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(rubyStringContent(c.text), c.content) << c.what;
}

TEST(SketchupCommandsTest, QuotedCallsAreBoundedTo255Bytes)
{
    EXPECT_EQ(executeCommand("x\"); system(\"id"), "_ExecuteCommand(\"x\\\"); system(\\\"id\");");
    EXPECT_EQ(executeActionCommand("$editUndo:$"), "_ExecuteAction(\"$editUndo:$\");");
    // "_ExecuteAction(\"" and "\");" take 19 bytes.
    std::string fits(255 - 19, 'a');
    EXPECT_EQ(executeActionCommand(fits).size(), 255u);
    EXPECT_EQ(executeActionCommand(fits + "a"), "");
    // Escaping counts: 118 quotes become 236 bytes.
    EXPECT_EQ(executeActionCommand(std::string(118, '"')).size(), 255u);
    EXPECT_EQ(executeActionCommand(std::string(119, '"')), "");
    EXPECT_EQ(enterMenuContextCommand(), "_EnterMenuContext();");
}

TEST(SketchupCommandsTest, ScreenshotTextsUseTheRequestAndAnAbsolutePath)
{
    ScreenshotMessage request;
    EXPECT_EQ(screenshotCommand("/run/u/sketchup_img.png", request),
        "_ScreenShot(\"/run/u/sketchup_img.png\",1024,768,1.000000);");
    request.mutable_request()->set_imagewidth(3000000000u);
    request.mutable_request()->set_imageheight(20);
    request.mutable_request()->set_imagequality(0.5f);
    EXPECT_EQ(screenshotCommand("/a\"b/i.png", request), "_ScreenShot(\"/a\\\"b/i.png\",3000000000,20,0.500000);");
    request.mutable_request()->set_imagequality(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(screenshotCommand("/p", request), "_ScreenShot(\"/p\",3000000000,20,1.000000);");
    request.mutable_request()->set_imagequality(-std::numeric_limits<float>::infinity());
    EXPECT_EQ(screenshotCommand("/p", request), "_ScreenShot(\"/p\",3000000000,20,1.000000);");
    EXPECT_EQ(screenshotCommand("", request), "");
    EXPECT_EQ(screenshotCommand("/" + std::string(300, 'p'), request), "");
}

} // namespace
