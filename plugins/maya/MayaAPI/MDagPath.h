#pragma once

// A path to a node of the host's scene; here only a camera, by its index in
// the stand-in scene (-1: none).
class MDagPath {
public:
    bool isValid() const { return node_ >= 0; }
    int node() const { return node_; }
    void setNode(int node) { node_ = node; }

private:
    int node_ = -1;
};
