#pragma once

// Outcome of a host call: success or failure, nothing more is needed here.
class MStatus {
public:
    enum MStatusCode { kSuccess = 0, kFailure = 1 };

    MStatus() = default;
    MStatus(MStatusCode code)
        : code_(code)
    {
    }

    MStatusCode statusCode() const { return code_; }
    explicit operator bool() const { return code_ == kSuccess; }
    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(MStatusCode code) const { return code_ != code; }

private:
    MStatusCode code_ = kSuccess;
};
