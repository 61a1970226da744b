#pragma once

#include "ChildProcess.h"
#include "QueloDeviceServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Tablets from several loopback addresses against a real device listener,
// the pairing windows on the offscreen platform, answered by the test's
// thread as a person at the desk would.
namespace PromptLine {

struct Tablet {
    std::string name;
    std::string out;
    QueloTest::ChildProcess process;
};

class Fixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A tablet named name from the source address, running the steps.
    Tablet& startTablet(const std::string& name, const std::string& source, const std::vector<std::string>& steps,
                        const std::string& timeoutSeconds = "20", const std::vector<std::string>& options = {});
    std::string codePath(const std::string& name) { return folder + "/code-" + name; }

    // Runs the GUI loop, answering prompts as answers say, until the
    // condition holds or the time is up; the last result.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds within);
    bool finished(Tablet& tablet);
    QueloTest::Results results(Tablet& tablet) { return QueloTest::readResults(tablet.out); }
    // Prompts shown and not yet answered, by device name.
    std::set<std::string> openPrompts();

    std::map<std::string, int> answers;   // device name to button
    std::set<std::string> prompted;       // every name whose prompt was seen
    std::unique_ptr<QueloDeviceServer> listener;
    std::vector<std::unique_ptr<Tablet>> tablets;
    std::string folder;

private:
    void pumpOnce();
    // Connections may wait for their windows on this thread while they end.
    void stopListener();
};

} // namespace PromptLine
