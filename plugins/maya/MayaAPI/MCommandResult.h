#pragma once

#include "MStatus.h"
#include "MString.h"

// What a command answered: nothing, a number or a text.
class MCommandResult {
public:
    enum Type { kInvalid = 0, kInt = 1, kString = 5 };

    Type resultType(MStatus* status = nullptr) const;
    MStatus getResult(MString& text) const;
    MStatus getResult(int& number) const;

    // Filled by the host's command interpreter.
    void setString(const MString& text);
    void setInt(int number);
    void clear();

private:
    Type type_ = kInvalid;
    MString text_;
    int number_ = 0;
};
