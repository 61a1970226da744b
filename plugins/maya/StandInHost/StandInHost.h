#pragma once

#include "MayaStandInHost.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class HostLoop;

// The stand-in for Maya's side of a plug-in: runs no MEL, but journals every
// command with its display and undo flags and the thread it ran on, answers
// "repeatLast -q" and the render from state that control lines set, and
// reports the active view and camera they set.
class StandInHost : public MayaStandIn::Host {
public:
    StandInHost(HostLoop& loop, FILE* journal);

    bool executeCommand(const std::string& text, bool display, bool undo, MCommandResult* result) override;
    bool activeView(MayaStandIn::View& view) override;
    MCallbackId addTimer(float period, MMessage::MElapsedTimeFunction callback, void* clientData) override;
    bool removeTimer(MCallbackId id) override;

    // Applies one control line; false for a line it does not know.
    bool control(const std::string& line);
    // One journal line, ended here.
    void journal(const std::string& line);

private:
    struct Answer {
        bool ok = true;
        bool isText = true;
        std::string text;
    };

    bool setAnswer(Answer& answer, const std::string& verb, const std::string& argument);
    bool setView(const std::string& verb, const std::string& arguments);
    bool answer(const Answer& answer, MCommandResult* result);

    HostLoop& loop_;
    FILE* journal_;
    std::thread::id mainThread_;
    std::mutex lock_;
    bool hasView_ = true;
    MayaStandIn::View view_;
    Answer repeatLast_;
    Answer render_ { false, false, "" };
};
