// Frames built here parse in Debian's python3-protobuf, and frames built
// there parse here.
#include "QueloPBStream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace QueloMessages;

namespace {

const std::string kPython = "/usr/bin/python3";

std::string script()
{
    return std::string(QUELO_TEST_SOURCE_DIR) + "/schema_crosscheck.py";
}

std::string frameOf(MessageType type, const google::protobuf::Message& message)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    std::string bytes(frame.data, frame.length);
    QueloPBStream::streamPBMessageFree(frame);
    return bytes;
}

std::string cppFrames()
{
    QueloMessage pan;
    pan.set_gesture(PanGesture);
    pan.set_timestamp(1000);
    pan.mutable_pan()->set_start(true);
    pan.mutable_pan()->set_end(false);
    pan.mutable_pan()->set_numberoftouches(2);
    pan.mutable_pan()->set_translationx(-3);
    pan.mutable_pan()->set_translationy(12);

    KeyboardMessage key;
    key.set_asciikey(65);
    key.set_shiftmodifier(true);

    ActionItemPushMessage push;
    push.set_timestamp(0);
    push.set_defaultitem(true);
    ActionItem* item = push.add_actionitems();
    item->set_version(1);
    item->set_domain("sketchup");
    item->set_title("Undo");
    item->set_description("");
    item->set_actioncode("$editUndo:$");

    ScreenshotMessage shot;
    shot.set_timestamp(5);
    shot.set_requestid(9);
    shot.set_deviceid(2);
    shot.mutable_request()->set_imagewidth(640);

    PluginRegistrationMessage registration;
    registration.set_timestamp(0);
    registration.set_pluginid("QUELO_SDK_PLUGIN");
    registration.set_pluginname("QueloMaya");
    registration.set_pluginversion("1.0.0");
    registration.mutable_capabilities()->set_supportstapareas(true);
    FileResponseMessage* menu = registration.mutable_menuinlinedata();
    menu->set_timestamp(0);
    menu->set_requestid(0);
    menu->set_requeststatus(0);
    menu->set_filename("menu.json");
    menu->set_filesize(2);
    menu->set_fileencoding(FileEncodingZlib);
    menu->set_transfertype(FileResponseMessage::FileTransferInline);
    menu->set_inlinedata(std::string("\x78\x9c\x8b\x8e\x05\x00\x01\x15\x00\xb9", 10));

    return frameOf(MessageQueloMessage, pan) + frameOf(MessageKeyboardMessage, key) +
           frameOf(MessageActionItemPushMessage, push) + frameOf(MessageScreenshotMessage, shot) +
           frameOf(MessagePluginRegistrationMessage, registration);
}

} // namespace

TEST(SchemaCrossCheck, FramesFromCppParseInPython)
{
    QueloTest::TempHome home;
    std::string path = home.path() + "/from-cpp.bin";
    QueloTest::writeFile(path, cppFrames());
    std::string output;
    int status = QueloTest::runCommand(kPython + " " + script() + " " + QUELO_TEST_PYTHON_DIR + " check " + path, &output);
    EXPECT_EQ(status, 0) << output;
}

TEST(SchemaCrossCheck, FramesFromPythonParseInCpp)
{
    QueloTest::TempHome home;
    std::string path = home.path() + "/from-python.bin";
    std::string output;
    ASSERT_EQ(QueloTest::runCommand(kPython + " " + script() + " " + QUELO_TEST_PYTHON_DIR + " make " + path, &output), 0)
        << output;
    std::string bytes = QueloTest::readFile(path);

    QueloPBStream stream;
    stream.processBytes(bytes.data(), bytes.size());

    ASSERT_EQ(stream.messageType(), MessageDeviceHelloMessage);
    DeviceHelloMessage hello = stream.popDeviceHelloMessage();
    EXPECT_EQ(hello.devicename(), "Tablette \xC3\xA9");
    EXPECT_EQ(hello.devicenonce(), "n0nce");
    EXPECT_TRUE(hello.IsInitialized());

    ASSERT_EQ(stream.messageType(), MessageAuthRequestMessage);
    AuthRequestMessage auth = stream.popAuthRequestMessage();
    EXPECT_EQ(auth.authtype(), AuthRequestMessage::AuthTypeFull);
    EXPECT_EQ(auth.authcodehash(), std::string(40, 'a'));

    ASSERT_EQ(stream.messageType(), MessageMenuMessage);
    MenuMessage menu = stream.popMenuMessage();
    EXPECT_EQ(menu.numfingers(), MenuMessage::MenuNumFingersTwo);
    EXPECT_EQ(menu.nodedirection(), MenuMessage::MenuDirectionBottom);
    EXPECT_EQ(menu.leafdirection(), MenuMessage::MenuDirectionLeft);
    EXPECT_EQ(menu.state(), MenuMessage::MenuStateExecute);

    ASSERT_EQ(stream.messageType(), MessageContextMessage);
    ContextMessage context = stream.popContextMessage();
    EXPECT_EQ(context.activeprocessname(), "Menu");
    EXPECT_EQ(context.viewportdimentions().x(), -5);
    EXPECT_EQ(context.viewportdimentions().width(), 800u);
    EXPECT_EQ(context.activedomain(), "system");

    ASSERT_EQ(stream.messageType(), MessageActionItemActivityMessage);
    ActionItemActivityMessage activity = stream.popActionItemActivityMessage();
    ASSERT_EQ(activity.activityimages_size(), 2);
    EXPECT_EQ(activity.activityimages(1).filename(), "b.png");
    EXPECT_EQ(activity.activityimages(1).fileencoding(), FileEncodingZlib);
    EXPECT_FALSE(stream.hasMessage());
}
