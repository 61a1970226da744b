#pragma once

// An opaque handle to a host object; the plug-in object is the only one used.
class MObject {
public:
    MObject() = default;
    explicit MObject(void* object)
        : object_(object)
    {
    }

    bool isNull() const { return object_ == nullptr; }
    void* pointer() const { return object_; }

private:
    void* object_ = nullptr;
};
