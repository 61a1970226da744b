#pragma once

#include "MObject.h"

// Function set on the plug-in object: records who made the plug-in.
class MFnPlugin {
public:
    MFnPlugin(MObject plugin, const char* vendor = "Unknown", const char* version = "Unknown",
        const char* requiredApiVersion = "Any");
};
