// SketchUp's default ring-menu set and its catalogue of default action items,
// stored in the action-item database when the plug-in is constructed.
#include "QueloServerPluginSketchupPipe.h"

#include "QueloServer.h"

namespace {

struct LocalActionItem {
    const char* title;
    const char* description;
    const char* actionCode;
    const char* domain;
};

const char* const kSketchup = "sketchup";
const char* const kSystem = "system";

// The system codes are key strokes (kind, key code, name), carried out by
// the tablet; "9:0,control" and "ctrlal" are the codes tablets know.
const LocalActionItem kRingItems[] = {
    { "Redo", "", "$editRedo:$", kSketchup },
    { "Control", "", "9:0,control", kSystem },
    { "Space", "", "7:32:space", kSystem },
    { "Shift", "", "9:0:shift", kSystem },
    { "Undo", "", "$editUndo:$", kSketchup },
    { "Delete", "", "$editDelete:$", kSketchup },
    { "Ctrl+Alt", "", "9:0:ctrlal", kSystem },
    { "Escape", "", "7:27:escape", kSystem },
};

const LocalActionItem kCatalogue[] = {
    { "Free Hand", "", "$selectFreehandTool:$", kSketchup },
    { "Rectangle", "", "$selectRectangleTool:$", kSketchup },
    { "Line", "", "$selectLineTool:$", kSketchup },
    { "Circle", "", "$selectCircleTool:$", kSketchup },
    { "Push/Pull", "", "$selectPushPullTool:$", kSketchup },
    { "Paint", "", "$selectPaintTool:$", kSketchup },
    { "Redo", "", "$editRedo:$", kSketchup },
    { "Delete", "", "$editDelete:$", kSketchup },
    { "Undo", "", "$editUndo:$", kSketchup },
    { "viewShowAxes", "", "$viewShowAxes:$", kSketchup },
    { "viewShowHidden", "", "$viewShowHidden:$", kSketchup },
    { "viewZoomExtents", "", "$viewZoomExtents:$", kSketchup },
    { "viewZoomToSelection", "", "$viewZoomToSelection:$", kSketchup },
    { "renderWireframe", "", "$renderWireframe:$", kSketchup },
    { "renderHiddenLine", "", "$renderHiddenLine:$", kSketchup },
    { "renderMonochrome", "", "$renderMonochrome:$", kSketchup },
    { "renderShaded", "", "$renderShaded:$", kSketchup },
    { "renderTextures", "", "$renderTextures:$", kSketchup },
    { "pageAdd", "", "$pageAdd:$", kSketchup },
    { "pageDelete", "", "$pageDelete:$", kSketchup },
    { "pageUpdate", "", "$pageUpdate:$", kSketchup },
    { "pageNext", "", "$pageNext:$", kSketchup },
    { "pagePrevious", "", "$pagePrevious:$", kSketchup },
};

void fill(QueloMessages::ActionItem& item, const LocalActionItem& row)
{
    item.set_version(1);
    item.set_domain(row.domain);
    item.set_title(row.title);
    item.set_description(row.description);
    item.set_actioncode(row.actionCode);
}

} // namespace

void QueloServerPluginSketchupPipe::provideDefaultRingMenu()
{
    QueloServer& core = QueloServer::sharedServer();
    QueloMessages::ActionItemSetPushMessage ring;
    ring.set_timestamp(0);
    ring.set_defaultset(true);
    QueloMessages::ActionItemSet* set = ring.add_actionitemset();
    set->set_uuid(sketchupDomain + ".default");
    set->set_version(1);
    set->set_domain(sketchupDomain);
    set->set_title("Sketchup default");
    set->set_description("Default Sketchup Menu");
    set->set_menutype(QueloMessages::ActionItemSet::ActionMenuSetRingMenu);
    for (const LocalActionItem& row : kRingItems)
        fill(*set->add_actionitems(), row);
    core.pluginActionItemSetPushMessage(ring);

    for (const LocalActionItem& row : kCatalogue) {
        QueloMessages::ActionItemPushMessage push;
        push.set_timestamp(0);
        push.set_defaultitem(true);
        fill(*push.add_actionitems(), row);
        core.pluginActionItemPushMessage(push);
    }
}
