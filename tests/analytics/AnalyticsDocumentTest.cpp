// Report sequences and the records they give, header keys included.
#include "AnalyticsTestSupport.h"
#include "QueloAnalyticsDocument.h"

#include <gtest/gtest.h>

namespace {

using Document = QueloAnalyticsDocument;
using Commits = std::vector<Json::Value>;

const std::string kHeader = R"("server_environment":"Linux 6.1.0","server_id":"5E1D0C2B-3A49-4F8E-9D7C-6B5A4E3F2D1C",)"
                            R"("server_version":"1.1.0.0001"})";

struct Case {
    const char* name;
    std::function<Commits(Document&)> reports;
    // Without the newline; those not ending in "}" end with the header keys.
    std::vector<std::string> records;
};

const Case kCases[] = {
    {"a session with two pans",
     [](Document& d) {
         d.trackClientStart("S1", 7, "TestOS 1.0", "1.0", 100);
         d.countAction("quelo_messages_PanGesture", "sketchup", 7);
         d.countAction("quelo_messages_PanGesture", "sketchup", 7);
         d.countAction("menu_messages", "system", 7);
         return Commits{d.trackClientStop("S1", 7, "TestOS 1.0", "1.0", 160)};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"TestOS 1.0","client_id":7,)"
      R"("client_version":"1.0","messages":{"sketchup":{"quelo_messages_PanGesture":2},"system":{"menu_messages":1}},)"
      R"("session_id":"S1","start_time":100,"stop_time":160}],)"}},
    {"a denied connection has no start time",
     [](Document& d) { return Commits{d.trackClientStop("S2", 0, "Env", "2.0", 50)}; },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"Env","client_id":0,)"
      R"("client_version":"2.0","session_id":"S2","stop_time":50}],)"}},
    {"counts without a live entry go to the top level",
     [](Document& d) {
         d.countAction("unknown_messages", "system", 4);
         d.trackClientStart("S3", 4, "E", "V", 10);
         Json::Value session = d.trackClientStop("S3", 4, "E", "V", 20);
         d.countAction("unknown_messages", "system", 4);
         d.countAction("actionItemActivity_messages", "maya", 0);
         return Commits{session, d.commitAll()};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":4,)"
      R"("client_version":"V","session_id":"S3","start_time":10,"stop_time":20}],)",
      R"({"analytics_version":2,"client_connections":[{}],)"
      R"("messages":{"maya":{"actionItemActivity_messages":1},"system":{"unknown_messages":2}},)"}},
    {"committing an unknown client gives the header alone",
     [](Document& d) {
         d.trackClientStart("S4", 1, "E", "V", 10);
         return Commits{d.commitClient(2)};
     },
     {R"({"analytics_version":2,)"}},
    {"counts and commits without sessions add no client list",
     [](Document& d) {
         d.countAction("file_request_messages", "system", 5);
         Json::Value none = d.commitClient(5);
         return Commits{none, d.commitAll()};
     },
     {R"({"analytics_version":2,)",
      R"({"analytics_version":2,"messages":{"system":{"file_request_messages":1}},)"}},
    {"the shutdown record, then an empty document",
     [](Document& d) {
         d.trackAction("server_start", 10);
         d.trackPluginStart("P1", "maya", 11);
         d.trackClientStart("S5", 3, "E", "V", 12);
         Json::Value session = d.trackClientStop("S5", 3, "E", "V", 13);
         d.trackPluginStop("P1", "maya", 20);
         d.trackPluginStop("P2", "sketchup", 21);
         d.trackAction("server_stop", 30);
         Json::Value all = d.commitAll();
         return Commits{session, all, d.commitAll()};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":3,)"
      R"("client_version":"V","session_id":"S5","start_time":12,"stop_time":13}],)",
      R"({"analytics_version":2,"client_connections":[{}],"plugin_connections":[)"
      R"({"plugin_name":"maya","session_id":"P1","start_time":11,"stop_time":20},)"
      R"({"plugin_name":"sketchup","session_id":"P2","stop_time":21}],)"
      R"("server_environment":"Linux 6.1.0","server_id":"5E1D0C2B-3A49-4F8E-9D7C-6B5A4E3F2D1C",)"
      R"("server_start":10,"server_stop":30,"server_version":"1.1.0.0001"})",
      R"({"analytics_version":2,)"}},
    {"a stop finds its session among others",
     [](Document& d) {
         d.trackClientStart("A", 1, "E", "V", 1);
         d.trackClientStart("B", 2, "E", "V", 2);
         d.countAction("keyboard_messages", "system", 2);
         return Commits{d.trackClientStop("B", 2, "E", "V", 3), d.commitAll()};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":2,)"
      R"("client_version":"V","messages":{"system":{"keyboard_messages":1}},"session_id":"B","start_time":2,)"
      R"("stop_time":3}],)",
      R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":1,)"
      R"("client_version":"V","session_id":"A","start_time":1},{}],)"}},
    {"a client id used again after its commit starts a new entry",
     [](Document& d) {
         d.trackClientStart("A", 1, "E", "V", 1);
         d.trackClientStart("B", 2, "E", "V", 2);
         Json::Value first = d.trackClientStop("A", 1, "E", "V", 3);
         d.trackClientStart("C", 1, "E", "V", 4);
         d.countAction("menu_messages", "system", 1);
         d.countAction("menu_messages", "system", 2);
         return Commits{first, d.trackClientStop("C", 1, "E", "V", 5), d.commitAll()};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":1,)"
      R"("client_version":"V","session_id":"A","start_time":1,"stop_time":3}],)",
      R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":1,)"
      R"("client_version":"V","messages":{"system":{"menu_messages":1}},"session_id":"C","start_time":4,)"
      R"("stop_time":5}],)",
      R"({"analytics_version":2,"client_connections":[{},{"client_environment":"E","client_id":2,)"
      R"("client_version":"V","messages":{"system":{"menu_messages":1}},"session_id":"B","start_time":2},{}],)"}},
    {"of two live entries with one client id the first counts and commits first",
     [](Document& d) {
         d.trackClientStart("A", 5, "E", "V", 1);
         d.trackClientStart("B", 5, "E", "V", 2);
         d.countAction("opcode_messages", "system", 5);
         Json::Value stopB = d.trackClientStop("B", 5, "E", "V", 3);
         d.countAction("opcode_messages", "system", 5);
         return Commits{stopB, d.commitClient(5), d.commitAll()};
     },
     {R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":5,)"
      R"("client_version":"V","messages":{"system":{"opcode_messages":1}},"session_id":"A","start_time":1}],)",
      R"({"analytics_version":2,"client_connections":[{"client_environment":"E","client_id":5,)"
      R"("client_version":"V","messages":{"system":{"opcode_messages":1}},"session_id":"B","start_time":2,)"
      R"("stop_time":3}],)",
      R"({"analytics_version":2,"client_connections":[{},{}],)"}},
};

TEST(AnalyticsDocumentTest, ReportSequencesGiveTheirRecords)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Document document;
        Commits commits = c.reports(document);
        ASSERT_EQ(commits.size(), c.records.size());
        for (size_t i = 0; i < commits.size(); ++i) {
            std::string expected = c.records[i].back() == '}' ? c.records[i] : c.records[i] + kHeader;
            EXPECT_EQ(Document::encode(commits[i], AnalyticsTest::testHeader()), expected + "\n");
        }
    }
}

TEST(AnalyticsDocumentTest, PeerTextIsEscapedIntoOneLine)
{
    Document document;
    Json::Value committed = document.trackClientStop("S", 9, "line\nbreak \"quoted\"", "\xff", 1);
    std::string record = Document::encode(committed, AnalyticsTest::testHeader());
    EXPECT_EQ(record.find('\n'), record.size() - 1);
    EXPECT_NE(record.find(R"("client_environment":"line\nbreak \"quoted\"")"), std::string::npos) << record;
}

} // namespace
