#pragma once

#include "MCommandResult.h"
#include "MStatus.h"
#include "MString.h"

// The host's command interpreter. displayEnabled echoes the command in the
// host's script output; undoEnabled puts it on the undo queue.
class MGlobal {
public:
    static MStatus executeCommand(const MString& command, bool displayEnabled = false, bool undoEnabled = false);
    static MStatus executeCommand(
        const MString& command, MCommandResult& result, bool displayEnabled = false, bool undoEnabled = false);
};
