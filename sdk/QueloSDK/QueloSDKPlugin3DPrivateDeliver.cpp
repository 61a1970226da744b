#include "QueloSDKPlugin3DPrivate.h"

#include "QueloPBStream.h"
#include "QueloSDKPlugin.h"

#include <json/json.h>

#include <climits>
#include <cstring>
#include <memory>
#include <sstream>

using namespace QueloMessages;

namespace {

// Comments are allowed; anything that is not an array gives no items.
bool parseItems(const std::string& text, Json::Value& items)
{
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &items, &errors))
        return false;
    return items.isArray();
}

std::string stringMember(const Json::Value& object, const char* name, const std::string& otherwise)
{
    const Json::Value* value = object.find(name, name + strlen(name));
    if (value == nullptr || !value->isString())
        return otherwise;
    return value->asString();
}

void fillItem(ActionItem& item, const std::string& title, const std::string& description, const std::string& actionCode,
    const std::string& domain)
{
    item.set_version(1);
    item.set_title(title);
    item.set_description(description);
    item.set_actioncode(actionCode);
    item.set_domain(domain);
}

} // namespace

std::string QueloSDKPlugin3DPrivate::domainOr(const std::string& domain)
{
    if (!domain.empty())
        return domain;
    std::lock_guard<std::recursive_mutex> guard(lock);
    return pluginName;
}

void QueloSDKPlugin3DPrivate::send(MessageType type, const google::protobuf::MessageLite& message, bool persist)
{
    QueloPBStream::QueloPBStreamMessage frame = QueloPBStream::encodePBMessage(type, &message);
    if (frame.data != nullptr && frame.length <= INT_MAX) {
        if (persist)
            connection->writeDataToPipeAndPersist(frame.data, static_cast<int>(frame.length));
        else
            connection->writeDataToPipe(frame.data, static_cast<int>(frame.length));
    }
    QueloPBStream::streamPBMessageFree(frame);
}

bool QueloSDKPlugin3DPrivate::deliverScreenshot(
    void* request, const std::string& path, bool compressable, unsigned x, unsigned y, unsigned width, unsigned height)
{
    if (request == nullptr)
        return false;
    std::unique_ptr<ScreenshotMessage> answer(static_cast<ScreenshotMessage*>(request));
    ScreenshotMessage::Response* response = answer->mutable_response();
    response->set_filename(path);
    response->set_filepath(path);
    response->set_compressable(compressable);
    QueloRect* area = response->mutable_capturearea();
    area->set_x(static_cast<int32_t>(x));
    area->set_y(static_cast<int32_t>(y));
    area->set_width(width);
    area->set_height(height);
    send(MessageScreenshotMessage, *answer, false);
    return true;
}

bool QueloSDKPlugin3DPrivate::deliverDefaultActionItemSet(
    const std::string& title, const std::string& description, const std::string& itemsJSON, const std::string& domain)
{
    std::string setDomain = domainOr(domain);
    ActionItemSetPushMessage push;
    push.set_timestamp(0);
    push.set_defaultset(true);
    ActionItemSet* set = push.add_actionitemset();
    set->set_domain(setDomain);
    set->set_uuid(setDomain + ".default");
    set->set_version(1);
    set->set_title(title);
    set->set_description(description);
    set->set_menutype(ActionItemSet::ActionMenuSetRingMenu);
    Json::Value items;
    if (parseItems(itemsJSON, items)) {
        for (const Json::Value& element : items) {
            if (!element.isObject())
                continue;
            fillItem(*set->add_actionitems(), stringMember(element, "title", ""),
                stringMember(element, "description", ""), stringMember(element, "actionCode", ""),
                stringMember(element, "domain", domainOr("")));
        }
    }
    send(MessageActionItemSetPushMessage, push, true);
    return true;
}

bool QueloSDKPlugin3DPrivate::deliverActionItem(const std::string& title, const std::string& description,
    const std::string& actionCode, const std::string& domain, bool isDefault)
{
    ActionItemPushMessage push;
    push.set_timestamp(0);
    push.set_defaultitem(isDefault);
    fillItem(*push.add_actionitems(), title, description, actionCode, domainOr(domain));
    send(MessageActionItemPushMessage, push, isDefault);
    return true;
}
