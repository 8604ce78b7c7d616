// The thread manager: its worker and shared queue, downloads through the web layer with their
// progress texts and completion rule, and notices handed to the main thread.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boot/HostLuaClasses.h"
#include "core/AnyText.h"
#include "core/Controller.h"
#include "core/NotiConst.h"
#include "core/ThreadManager.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::engine::LogLevel;
using platform::engine::SceneObject;

// Every notice as "name|parameter", with the thread it arrived on.
struct Journal {
    // Notices may come from a thread other than the test's, so each method below takes the lock
    // first.
    std::mutex lock;
    std::vector<std::string> lines;
    // Grows in step with the lines: entry i is the thread that added line i.
    std::vector<std::thread::id> threads;
    void Add(const std::string& line) {
        std::lock_guard guard(lock);
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so a test can loop over it without holding the lock while more notices
    // arrive.
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock);
        return lines;
    }
    // Matches a whole line, so the prefix and the parameter text must both be exact.
    bool Has(const std::string& line) {
        std::lock_guard guard(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // True for an empty journal as well, so a test should also check that lines arrived.
    bool AllOn(std::thread::id id) {
        std::lock_guard guard(lock);
        return std::all_of(threads.begin(), threads.end(), [id](auto t) { return t == id; });
    }
};

// Writes what the controller delivers with a "view " prefix, which keeps it apart from the "func "
// lines of the event callback. It holds only a reference, so the journal must outlive it.
class JournalView : public IView {
  public:
    explicit JournalView(Journal& journal) : journal_(journal) {}
    void OnMessage(const MessagePtr& message) override {
        journal_.Add("view " + message->Name() + "|" + ToText(message->Body()));
    }

  private:
    Journal& journal_;
};

class ThreadManagerTest : public test::EngineTest {
  protected:
    // The view has to exist before it is registered. The manager starts no worker here; that waits
    // for the first Step.
    ThreadManagerTest() {
        threads = SceneObject::Create("GameManager")->AddComponent<ThreadManager>();
        view = std::make_shared<JournalView>(journal);
        Controller::Instance()->RegisterViewCommand(
            view, {NotiConst::UPDATE_DOWNLOAD, NotiConst::UPDATE_PROGRESS});
    }
    // The controller is reached through a global instance, so the view is taken off the same two
    // messages it was registered for; otherwise it could still be known there after the fixture's
    // journal is gone.
    ~ThreadManagerTest() override {
        Controller::Instance()->RemoveViewCommand(
            view, {NotiConst::UPDATE_DOWNLOAD, NotiConst::UPDATE_PROGRESS});
    }

    // The returned function captures the fixture, so it must not be called after the fixture is
    // gone. An empty parameter is written as "null".
    ThreadManager::SyncEvent Callback() {
        return [this](const NotiData& d) {
            journal.Add("func " + d.evName + "|" + ToText(d.evParam));
        };
    }
    static ThreadEvent Event(const char* key, std::vector<std::string> params = {}) {
        return ThreadEvent{key, std::move(params)};
    }
    // Steps frames in real time, since the worker and the network take their own time.
    template <class F>
    bool RunUntil(F&& condition, std::chrono::milliseconds limit = 10s) {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // The condition is tested before the first Step, so one that already holds costs no frame.
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(1ms);
        }
        // Asked once more after the loop, so a condition met by the very last Step counts even
        // when the deadline has passed.
        return condition();
    }

    // Declared before the view, so it is destroyed after it and the view's reference stays valid.
    Journal journal;
    std::shared_ptr<JournalView> view;
    ThreadManager* threads = nullptr;
};

// The division is cut to whole kilobytes: 1536 bytes in one second are 1.5 and print as 1.00,
// while 3 MiB in two seconds are 3072 / 2 = 1536. Zero seconds must give zero instead of a
// division by zero.
TEST(ThreadManagerSpeed, WholeKilobytesPerSecondWithTwoZeroDecimals) {
    const struct {
        std::int64_t bytes;
        double seconds;
        const char* text;
    } cases[] = {
        {512 * 1024, 1.0, "512.00 kb/s"},
        {1536, 1.0, "1.00 kb/s"},  // cut, not rounded
        {3 * 1024 * 1024, 2.0, "1536.00 kb/s"},
        {1023, 1.0, "0.00 kb/s"},
        {4096, 0.0, "0.00 kb/s"},  // no time has passed
    };
    for (const auto& c : cases)
        EXPECT_EQ(ThreadManager::SpeedText(c.bytes, c.seconds), c.text) << c.bytes;
}

// Calls the progress handler directly, without a frame or a network, so each report can be chosen
// freely. Completion needs 100 percent and equal counts together; a total of -1 never equals the
// bytes received.
TEST_F(ThreadManagerTest, OnlyAFullReportWithMatchingCountsCompletesADownload) {
    threads->AddEvent(Event("none"), Callback());  // sets the callback; the key is dropped
    const struct {
        DownloadProgress report;
        bool complete;
    } cases[] = {
        {{2048, 2048, 100}, true},
        {{2047, 2048, 100}, false},  // 100 percent, counts differ
        {{2048, 2048, 99}, false},
        {{2048, -1, 100}, false},
    };
    for (const auto& c : cases) {
        // Each case compares the whole journal, so lines of the case before must go.
        journal.lines.clear();
        EXPECT_EQ(threads->OnDownloadProgress("/tmp/f.zip", 1.0, c.report), c.complete);
        // The callback hears of a notice before the view does, and the progress pair comes before
        // any completion pair.
        std::vector<std::string> expected = {"func UpdateProgress|2.00 kb/s",
                                             "view UpdateProgress|2.00 kb/s"};
        // 2047 / 1024 is just under 2 and is cut to 1.
        if (c.report.bytesReceived == 2047)
            expected = {"func UpdateProgress|1.00 kb/s", "view UpdateProgress|1.00 kb/s"};
        if (c.complete) {
            expected.push_back("func UpdateDownload|/tmp/f.zip");
            expected.push_back("view UpdateDownload|/tmp/f.zip");
        }
        EXPECT_EQ(journal.Lines(), expected)
            << c.report.bytesReceived << " " << c.report.progressPercentage;
    }
}

// ---- through the worker ----

TEST_F(ThreadManagerTest, TheWorkerStartsWithTheFirstFrameAndStopsWithTheComponent) {
    // Creating the component is not enough; the event below is queued with no worker and must
    // still be handled once one starts.
    EXPECT_FALSE(threads->IsWorkerRunning());
    threads->AddEvent(Event("UpdateExtract", {"a"}), Callback());
    Step();
    EXPECT_TRUE(threads->IsWorkerRunning());
    // Waiting for the first notice also makes sure that the event has left the queue, so the count
    // of 50 below is exact.
    EXPECT_TRUE(RunUntil([&] { return !journal.Lines().empty(); }));

    // Stopping does not wait for queued events; they stay for a later worker.
    threads->StopWorker();
    for (int i = 0; i < 50; ++i) threads->AddEvent(Event("UpdateExtract"), Callback());
    // The count is static: the queue belongs to all managers together, which is why the second one
    // can empty what was queued through the first.
    EXPECT_EQ(ThreadManager::PendingEvents(), 50u);
    auto* second = SceneObject::Create("Second")->AddComponent<ThreadManager>();
    // An unknown key adds no work but gives the second manager its callback.
    second->AddEvent(Event("none"), Callback());
    Step();
    EXPECT_TRUE(RunUntil([&] { return ThreadManager::PendingEvents() == 0; }));

    const auto started = std::chrono::steady_clock::now();
    SceneObject::Destroy(second->Owner());
    SceneObject::Destroy(threads->Owner());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST_F(ThreadManagerTest, ExtractNoticesReachTheMainThreadInOrder) {
    // The worker is started first, so it takes events while the loop below is still adding them.
    Step();  // worker running
    constexpr int kEvents = 200;
    // Only odd numbers carry a known key. That makes 100 extract events with one callback line and
    // one view line each, so 200 lines, the same number as kEvents.
    for (int i = 0; i < kEvents; ++i)
        threads->AddEvent(Event(i % 2 ? "UpdateExtract" : "Unknown", {"x", "y", "z"}), Callback());
    // One parameter is too few for a download, so it must end in a logged error and add no line to
    // the journal.
    threads->AddEvent(Event("UpdateDownload", {"only-a-url"}), Callback());
    EXPECT_TRUE(RunUntil([&] { return journal.Lines().size() == kEvents; }));
    EXPECT_TRUE(RunUntil([&] {
        return log->Contains(LogLevel::Error, "a download needs a URL and a target file");
    }));
    // A few more frames give surplus notices the chance to show up before the lines are counted.
    for (int i = 0; i < 5; ++i) Step();
    const auto lines = journal.Lines();
    // Fatal on a mismatch, because the loop below reads lines in pairs and needs an even count.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEvents));
    // An extract event is announced under the download name with no parameter. Strict pairs show
    // that no two notices were interleaved.
    for (std::size_t i = 0; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], "func UpdateDownload|null");
        EXPECT_EQ(lines[i + 1], "view UpdateDownload|null");
    }
    EXPECT_TRUE(journal.AllOn(std::this_thread::get_id()));
    // The number is the count of parameters: x, y and z.
    EXPECT_EQ(log->Messages(LogLevel::Warning).front(), "Thread evParams: >>3");
}

// ---- real downloads ----

class DownloadTest : public ThreadManagerTest {
  protected:
    // 196608 bytes, sent as 12 pieces of 16 KiB with 5 ms before each, so a transfer lasts at
    // least 60 ms.
    static constexpr std::size_t kSize = 3 * 64 * 1024;

    void SetUp() override {
        // The alphabet does not divide 16 KiB evenly (16384 leaves 4 over 26), so two swapped
        // pieces would change the text and fail the comparison.
        for (std::size_t i = 0; i < kSize; ++i) body.push_back(static_cast<char>('a' + i % 26));
        server.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            // In pieces, so the download spans several frames.
            res.set_content_provider(
                kSize, "application/octet-stream",
                [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(5ms);
                    // The cap keeps the last piece from reading past the end of the body.
                    const std::size_t n = std::min<std::size_t>(16 * 1024, kSize - offset);
                    return sink.write(body.data() + offset, n);
                });
        });
        server.Get("/unsized", [this](const httplib::Request&, httplib::Response& res) {
            // Chunked sending carries no content length, so the client cannot know the total in
            // advance.
            res.set_chunked_content_provider("text/plain",
                                             [this](std::size_t offset, httplib::DataSink& sink) {
                                                 // The provider is called again after the first 1000
                                                 // bytes; done() then closes the chunked body, and
                                                 // true says that this is no error.
                                                 if (offset >= 1000) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 return sink.write(body.data(), 1000);
                                             });
        });
        // The error page has a body of its own, which must not end up in the target file.
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such file", "text/plain");
        });
        // Binding comes before the listening thread starts, so the port is known and fixed when
        // the first URL is built.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(1ms);
    }
    void TearDown() override {
        // The order matters: client transfers end first, then stop() makes the blocking listen
        // call return, and only then can the join finish.
        engine.reset();  // aborts the transfers still in flight
        server.stop();
        serverThread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // Binary mode keeps the bytes unchanged. A missing file reads as an empty string.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    test::TempDir dir;
    std::string body;
    httplib::Server server;
    std::thread serverThread;
    int port = 0;
};

TEST_F(DownloadTest, AFileArrivesWithProgressAndOneCompletionOnTheMainThread) {
    const fs::path target = dir.path() / "patch/new/f.bin";  // folders are made
    threads->AddEvent(Event("UpdateDownload", {Url("/file"), target.string()}), Callback());
    const std::string done = "view UpdateDownload|" + target.string();
    // The view is told after the callback, so once this line is there the callback line is too.
    ASSERT_TRUE(RunUntil([&] { return journal.Has(done); }));
    EXPECT_EQ(Read(target), body);
    // Data is collected under the ".download" name, which must be gone once the target is
    // complete.
    EXPECT_FALSE(fs::exists(target.string() + ".download"));
    EXPECT_EQ(threads->currDownFile(), target.string());

    const auto lines = journal.Lines();
    int progress = 0, completions = 0;
    for (const auto& line : lines) {
        if (line.starts_with("view UpdateProgress|")) {
            ++progress;
            EXPECT_TRUE(line.ends_with(".00 kb/s")) << line;
        }
        if (line.starts_with("view UpdateDownload|")) ++completions;
    }
    // Several reports are expected because the server spreads the body over at least 60 ms.
    EXPECT_GE(progress, 2);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(lines.back(), done);  // after the last progress report
    EXPECT_TRUE(journal.AllOn(std::this_thread::get_id()));
    EXPECT_EQ(threads->ActiveDownloads(), 0u);
}

// With no known total the matching counts cannot decide, so the end of the transfer has to bring
// the completion.
TEST_F(DownloadTest, ABodyWithoutLengthCompletesWhenTheTransferEnds) {
    const fs::path target = dir.path() / "u.txt";
    threads->AddEvent(Event("UpdateDownload", {Url("/unsized"), target.string()}), Callback());
    ASSERT_TRUE(RunUntil([&] { return journal.Has("view UpdateDownload|" + target.string()); }));
    EXPECT_EQ(Read(target), body.substr(0, 1000));
}

TEST_F(DownloadTest, AFailedDownloadReportsNoCompletionAndLeavesNoFile) {
    const fs::path target = dir.path() / "f.bin";
    { std::ofstream(target) << "old"; }
    threads->AddEvent(Event("UpdateDownload", {Url("/missing"), target.string()}), Callback());
    ASSERT_TRUE(RunUntil([&] { return log->Contains(LogLevel::Error, "failed"); }));
    for (int i = 0; i < 5; ++i) Step();
    // Searches for the bare name, so both callback and view lines are covered; progress lines
    // would be allowed.
    for (const auto& line : journal.Lines())
        EXPECT_FALSE(line.find("UpdateDownload") != std::string::npos) << line;
    EXPECT_EQ(Read(target), "old");  // the old file is untouched
    EXPECT_FALSE(fs::exists(target.string() + ".download"));
    EXPECT_EQ(threads->ActiveDownloads(), 0u);
}

TEST_F(DownloadTest, DestroyingTheManagerAbandonsARunningDownload) {
    const fs::path target = dir.path() / "f.bin";
    threads->AddEvent(Event("UpdateDownload", {Url("/file"), target.string()}), Callback());
    // Catches the transfer while it is running, which the slow server makes possible.
    ASSERT_TRUE(RunUntil([&] { return threads->ActiveDownloads() == 1; }));
    SceneObject::Destroy(threads->Owner());
    // Frames after the destruction would let a late completion write the file, if one were still
    // to come.
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target.string() + ".download"));
}

// ---- scripts ----

TEST_F(ThreadManagerTest, ScriptsQueueEventsAndReceiveNotices) {
    platform::lua::LuaState lua;
    RegisterHostLuaClasses(lua);
    lua.SetGlobal("threads", threads);
    // The table mixes a string and a number, and both must survive as parameters: the callback
    // reports a length of 2 and the warning the same count.
    lua.DoString(R"(
        local ev = Corvanta.ThreadEvent.New()
        ev.Key = "UpdateExtract"
        ev.evParams = { "a", 2 }
        threads:AddEvent(ev, function(data)
            got = data.evName .. ":" .. tostring(data.evParam) .. ":" .. #ev.evParams
        end)
    )");
    ASSERT_TRUE(RunUntil([&] { return !lua.GetGlobal("got").IsNil(); }));
    // The extract key comes back as the download notice, and its empty parameter reaches the
    // script as nil.
    EXPECT_EQ(lua.GetGlobal("got").AsString(), "UpdateDownload:nil:2");
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "Thread evParams: >>2"));
}

}  // namespace
}  // namespace corvanta
