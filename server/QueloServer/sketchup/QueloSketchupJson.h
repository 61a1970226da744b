#pragma once

#include "QueloSketchupJsonCutter.h"

#include <string>

// What one object that the cutter handed on reports.
struct QueloSketchupReport {
    int message = 0;
    std::string title;
    std::string action;
};

// True when text parses (comments allowed) as an object whose "message" is
// an integer and whose "title" and "action" are text, each absent or of that
// type; fills report. Never throws.
bool parseSketchupReport(const std::string& text, QueloSketchupReport& report);
