#pragma once

#include <json/json.h>

#include <string>

// The tablet's directional-menu document: per finger count a tree of four
// nodes of four leaves each (top, right, bottom, left). A missing or
// malformed entry reads as empty: label "oops", no command.
class MenuObject {
public:
    // Replaces the document; true when the text parses.
    bool LoadData(const char* text, unsigned long length);

    // The four node labels of a tree, into an array of four.
    bool GetNodes(int fingers, std::string* labels);
    // The four leaf labels under one node, into an array of four.
    bool GetLeafs(int fingers, int node, std::string* labels);
    bool GetLabel(int fingers, int node, int leaf, std::string& label);
    // 0: run the command text; a positive number: that opcode; -1: nothing to
    // do. The text is the leaf's "command", or "NullCode9482" without one;
    // left untouched when an index is 99 (none).
    int GetCommand(int fingers, int node, int leaf, std::string& command);

    Json::Value root;
    Json::CharReaderBuilder features;
};
