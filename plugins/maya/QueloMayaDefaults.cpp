#include "QueloMayaDefaults.h"

#include "QueloMayaPlugin.h"

const char temp_menu_json[]
    = R"([{"type":"menu_tree","fingers":1,"label":"One Finger Menu","opcode":210,"nodes":[)"
      R"({"type":"node","position":"top","label":"Surfaces","opcode":211,"children":[)"
      R"({"type":"leaf","position":"top","label":"Cone","command":"setToolTo CreateNurbsConeCtx","opcode":100},)"
      R"({"type":"leaf","position":"right","label":"Sphere","command":"setToolTo CreateNurbsSphereCtx","opcode":101},)"
      R"({"type":"leaf","position":"bottom","label":"Cylinder","command":"setToolTo CreateNurbsCylinderCtx","opcode":102},)"
      R"({"type":"leaf","position":"left","label":"Cube","command":"setToolTo CreateNurbsCubeCtx","opcode":103}]},)"
      R"({"type":"node","position":"right","label":"Translations","opcode":212,"children":[)"
      R"({"type":"leaf","position":"top","label":"Move","command":"setToolTo moveSuperContext","opcode":104},)"
      R"({"type":"leaf","position":"right","label":"Rotate","command":"setToolTo RotateSuperContext","opcode":105},)"
      R"({"type":"leaf","position":"bottom","label":"Scale","command":"setToolTo scaleSuperContext","opcode":106},)"
      R"({"type":"leaf","position":"left","label":"Manipulator","command":"setToolTo xformManipContext","opcode":107}]},)"
      R"({"type":"node","position":"bottom","label":"Edit","opcode":213,"children":[)"
      R"({"type":"leaf","position":"top","label":"Lasso","command":"setToolTo lassoSelectContext","opcode":108},)"
      R"({"type":"leaf","position":"right","label":"Redo","command":"redo","opcode":109},)"
      R"({"type":"leaf","position":"bottom","label":"Delete","command":"doDelete","opcode":110},)"
      R"({"type":"leaf","position":"left","label":"Undo","command":"undo","opcode":111}]},)"
      R"({"type":"node","position":"left","label":"Animation","opcode":214,"children":[)"
      R"({"type":"leaf","position":"top","label":"Move Key","command":"SetKeyTranslate","opcode":108},)"
      R"({"type":"leaf","position":"right","label":"Rotate Key","command":"SetKeyRotate","opcode":109},)"
      R"({"type":"leaf","position":"bottom","label":"Scale Key","command":"SetKeyScale","opcode":110},)"
      R"({"type":"leaf","position":"left","label":"Set Key","command":"SetKey","opcode":111}]}]}])";
const size_t temp_menu_json_len = sizeof temp_menu_json - 1;

namespace QueloMayaDefaults {

std::vector<LocalActionItem> setItems()
{
    // "9:0,control" and "ctrlal" are the codes the tablets know.
    return {
        { "Redo", "", "redo", "maya", false },
        { "Control", "", "9:0,control", "system", false },
        { "Space", "", "7:32:space", "system", false },
        { "Shift", "", "9:0:shift", "system", false },
        { "Undo", "", "undo", "maya", false },
        { "Delete", "", "doDelete", "maya", false },
        { "Ctrl+Alt", "", "9:0:ctrlal", "system", false },
        { "Escape", "", "7:27:escape", "system", false },
    };
}

std::vector<LocalActionItem> defaultItems()
{
    return {
        { "Cone", "", "setToolTo CreateNurbsConeCtx", "maya", true },
        { "Sphere", "", "setToolTo CreateNurbsSphereCtx", "maya", true },
        { "Cylinder", "", "setToolTo CreateNurbsCylinderCtx", "maya", true },
        { "Cube", "", "setToolTo CreateNurbsCubeCtx", "maya", true },
        { "Move", "", "setToolTo moveSuperContext", "maya", true },
        { "Rotate", "", "setToolTo RotateSuperContext", "maya", true },
        { "Scale", "", "setToolTo scaleSuperContext", "maya", true },
        { "Manipulator", "", "setToolTo xformManipContext", "maya", true },
        { "Lasso", "", "setToolTo lassoSelectContext", "maya", true },
        { "Delete", "", "doDelete", "maya", true },
        { "Undo", "", "undo", "maya", true },
        { "Redo", "", "redo", "maya", true },
        { "Set Key Translate", "", "SetKeyTranslate", "maya", true },
        { "Set Key Rotate", "", "SetKeyRotate", "maya", true },
        { "Set Key Scale", "", "SetKeyScale", "maya", true },
        { "Set Key", "", "SetKey", "maya", true },
    };
}

std::string titleOfCommand(const std::string& command)
{
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    size_t end = command.size();
    while (end > 0 && !isLetter(command[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && isLetter(command[begin - 1]))
        --begin;
    return command.substr(begin, end - begin);
}

} // namespace QueloMayaDefaults

std::string QueloMayaPlugin::CreateDefaultMenuString()
{
    std::string json = "[";
    for (const LocalActionItem& item : QueloMayaDefaults::setItems()) {
        if (json.size() > 1)
            json += ",";
        json += "{\"title\":\"" + item.title + "\",\"description\":\"" + item.description + "\",\"actionCode\":\""
            + item.actionCode + "\",\"domain\":\"" + item.domain + "\"}";
    }
    return json + "]";
}

void QueloMayaPlugin::SendDefaultItemList()
{
    for (const LocalActionItem& item : QueloMayaDefaults::defaultItems())
        deliverActionItem(item.title, "", item.actionCode, mayaDomain, true);
}
