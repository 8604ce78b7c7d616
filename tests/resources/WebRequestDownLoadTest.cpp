/*
 * Runs the download component against a local HTTP server, with real sockets and a real file on
 * disk. A download first asks for the size with HEAD, then sends a GET for the range the local
 * file still lacks, and reports outcome codes through its callback as frames are stepped. The
 * tests slow, cut or alter the server's answers, then compare the codes, the recorded requests and
 * the bytes on disk. Since the transfer advances beside the frames, tests wait on conditions and
 * not on a fixed number of steps.
 */
#include "resources/WebRequestDownLoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "devserver/HttpService.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "support/EngineFixture.h"
#include "support/TestSupport.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::engine::LogLevel;
using platform::engine::SceneObject;
using platform::engine::WebRequestSystem;

// Large enough for a throttled transfer to be caught partway.
constexpr std::size_t kSize = 200000;

// Mixing in i >> 8 makes neighbouring blocks of 256 bytes differ: byte 0 is 0 while byte 256 is 1.
// A piece written at the wrong offset then shows up in the comparison, which a constant fill would
// hide.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13) ^ (i >> 8));
    return s;
}

// Answers an empty string when the file cannot be opened, so a missing file and an empty one look
// the same here.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own server, served folder and download component. The partial file and the
// list of outcomes carry over between the downloads within one test.
class WebRequestDownLoadTest : public test::EngineTest {
  protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "www");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the server starts.
        std::ofstream(tmp.path() / "www/big.bin", std::ios::binary) << data;
        devserver::HttpOptions options;
        options.root = tmp.path() / "www";
        server = std::make_unique<devserver::HttpService>(options);
        std::string error;
        ASSERT_TRUE(server->Start(error)) << error;
        url = server->BaseUrl() + "/files/big.bin";
        downloader = SceneObject::Create("Downloader")->AddComponent<WebRequestDownLoad>();
    }
    // The engine goes first, so that the transfers have ended by the time the server stops.
    void TearDown() override {
        engine.reset();  // aborts the transfers still in flight
        server->Stop();
    }

    // Steps frames (with short real pauses, as the transfer runs on real sockets) until the
    // condition holds or the time is up.
    template <class F>
    bool RunUntil(F&& condition, std::chrono::seconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(1ms);
        }
        // Evaluates the condition once more after the loop, so one that became true on the last
        // step still counts. A condition must therefore bear being called again after it has held.
        return condition();
    }

    // Starts a download that records its outcomes and runs it to its last callback.
    void Download(std::size_t expectedCalls) {
        // outcomes keeps growing over a test, so the wait counts from here and not from zero.
        const std::size_t before = outcomes.size();
        downloader->DownLoad(url, target.string(), [this](int code) { outcomes.push_back(code); });
        ASSERT_TRUE(RunUntil([&] { return outcomes.size() >= before + expectedCalls; }));
        // A few extra frames give a surplus callback the chance to arrive, which the equality
        // below would then catch.
        Step(3);
        EXPECT_EQ(outcomes.size(), before + expectedCalls);
    }

    // Lists the Range headers in request order. HEAD requests are left out, so a resume shows as
    // one entry per GET.
    std::vector<std::string> GetRanges() const {
        std::vector<std::string> ranges;
        for (const auto& r : server->Requests())
            if (r.method == "GET") ranges.push_back(r.range);
        return ranges;
    }

    test::TempDir tmp;
    const std::string data = Pattern(kSize);
    // The persistent/sub folder does not exist at first, so a fresh download also has to create
    // the folders above its file.
    const fs::path target = tmp.path() / "persistent/sub/big.bin";
    std::unique_ptr<devserver::HttpService> server;
    std::string url;
    // Points at a component that belongs to its scene object, so it is not deleted here.
    WebRequestDownLoad* downloader = nullptr;
    std::vector<int> outcomes;
};

TEST_F(WebRequestDownLoadTest, FreshDownloadAsksForTheWholeRangeAndCompletes) {
    Download(1);
    EXPECT_EQ(outcomes, (std::vector<int>{WebRequestDownLoad::kComplete}));
    // The end of the range is the file size itself. HTTP counts the last byte inclusively, here
    // 199999, and a server cuts an end beyond it back to the file.
    EXPECT_EQ(GetRanges(), std::vector<std::string>{"bytes=0-200000"});
    EXPECT_EQ(server->CountRequests("HEAD", "/files/big.bin"), 1u);
    EXPECT_EQ(ReadText(target), data);
    EXPECT_EQ(downloader->progress(), 1.0f);
    EXPECT_TRUE(downloader->isDone());
    EXPECT_EQ(downloader->GetfileLength(), "200000");
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "isDone"));
}

// The local length already equals the size HEAD reports, so nothing is left to ask for. The
// callback still runs with kComplete, so a caller need not treat this case apart.
TEST_F(WebRequestDownLoadTest, CompleteLocalFileSendsNoGet) {
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << data;
    Download(1);
    EXPECT_EQ(outcomes, (std::vector<int>{WebRequestDownLoad::kComplete}));
    EXPECT_EQ(server->CountRequests("GET", "/files/big.bin"), 0u);
    EXPECT_EQ(downloader->progress(), 1.0f);
    EXPECT_EQ(ReadText(target), data);
}

TEST_F(WebRequestDownLoadTest, StopThenResumeGivesTheSameFile) {
    server->SetThrottle(400000);
    downloader->DownLoad(url, target.string(), [this](int code) { outcomes.push_back(code); });
    std::vector<std::int64_t> lengths;
    // The condition also records the length on each pass, so lengths.back() is the first value
    // above zero that was seen.
    ASSERT_TRUE(RunUntil([&] {
        lengths.push_back(std::stoll(downloader->GetfileLength()));
        return lengths.back() > 0;
    }));
    EXPECT_LT(lengths.back(), static_cast<std::int64_t>(kSize));
    downloader->setIsStop(true);
    // A stop reports twice: kStopped when the switch is noticed, then kIncomplete because the file
    // is still short.
    ASSERT_TRUE(RunUntil([&] { return outcomes.size() >= 2; }));
    EXPECT_EQ(outcomes,
              (std::vector<int>{WebRequestDownLoad::kStopped, WebRequestDownLoad::kIncomplete}));
    EXPECT_TRUE(downloader->isDone());
    const std::int64_t partial = downloader->fileLength;
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, static_cast<std::int64_t>(kSize));
    EXPECT_LT(downloader->progress(), 1.0f);
    // The file must hold exactly the first fileLength bytes, since the resume takes that length as
    // its starting offset.
    EXPECT_EQ(ReadText(target), data.substr(0, partial));

    // The stop switch stays until the script clears it.
    EXPECT_TRUE(downloader->isStop());
    downloader->setIsStop(false);
    server->SetThrottle(0);
    Download(1);
    EXPECT_EQ(outcomes.back(), WebRequestDownLoad::kComplete);
    EXPECT_EQ(GetRanges().back(), "bytes=" + std::to_string(partial) + "-200000");
    EXPECT_EQ(ReadText(target), data);
}

TEST_F(WebRequestDownLoadTest, AResumeContinuesOnlyTheSameVersionOfTheFile) {
    // Stops a transfer partway and answers how far it got.
    auto stopPartway = [&] {
        // A fresh component: isDone and fileLength stay from an earlier download.
        downloader = SceneObject::Create("Downloader")->AddComponent<WebRequestDownLoad>();
        server->SetThrottle(400000);
        downloader->DownLoad(url, target.string(), [this](int code) { outcomes.push_back(code); });
        // Uses EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // lambda has to return a number.
        EXPECT_TRUE(RunUntil([&] { return downloader->fileLength > 0; }));
        downloader->setIsStop(true);
        EXPECT_TRUE(RunUntil([&] { return downloader->isDone(); }));
        downloader->setIsStop(false);
        server->SetThrottle(0);
        const std::int64_t partial = downloader->fileLength;
        EXPECT_GT(partial, 0);
        EXPECT_LT(partial, static_cast<std::int64_t>(kSize));
        return partial;
    };

    // Unchanged: the range is asked for on condition of the version it began with.
    const std::int64_t partial = stopPartway();
    Download(1);
    EXPECT_EQ(outcomes.back(), WebRequestDownLoad::kComplete);
    const auto requests = server->Requests();
    EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(partial) + "-200000");
    // The If-Range header lets the server send the rest only if the file is unchanged, and the
    // whole file otherwise.
    EXPECT_FALSE(requests.back().ifRange.empty());
    EXPECT_EQ(ReadText(target), data);
    EXPECT_FALSE(fs::exists(target.string() + ".validator"));  // nothing left once complete

    // Changed on the server (same size, other bytes): the file is fetched whole, not mixed.
    fs::remove(target);
    stopPartway();
    // Skips the first 7 pattern bytes, so byte 0 becomes 91 instead of 0 while the length stays
    // 200000. The size alone therefore cannot reveal the change.
    const std::string changed = Pattern(kSize + 7).substr(7);
    std::ofstream(tmp.path() / "www/big.bin", std::ios::binary | std::ios::trunc) << changed;
    Download(1);
    EXPECT_EQ(outcomes.back(), WebRequestDownLoad::kComplete);
    EXPECT_EQ(ReadText(target), changed);
}

// Each connection is cut after 70000 bytes, so the file grows from 0 to 70000 to 140000, and the
// third GET brings the remaining 60000. Each cut reports kFailed and then kIncomplete.
TEST_F(WebRequestDownLoadTest, DroppedConnectionsResumeToTheSameFile) {
    server->SetDisconnectAfter(70000);
    Download(2);
    EXPECT_EQ(outcomes,
              (std::vector<int>{WebRequestDownLoad::kFailed, WebRequestDownLoad::kIncomplete}));
    EXPECT_EQ(downloader->fileLength, 70000);
    Download(2);
    EXPECT_EQ(downloader->fileLength, 140000);
    server->SetDisconnectAfter(0);
    Download(1);
    EXPECT_EQ(outcomes.back(), WebRequestDownLoad::kComplete);
    EXPECT_EQ(GetRanges(), (std::vector<std::string>{"bytes=0-200000", "bytes=70000-200000",
                                                     "bytes=140000-200000"}));
    EXPECT_EQ(ReadText(target), data);
}

// The 1000 bytes on disk make the component ask from offset 1000, but the server ignores the
// range. Appending its answer would give 201000 bytes with a wrong beginning.
TEST_F(WebRequestDownLoadTest, WholeFileAnswerToARangeStartsTheFileOver) {
    // Whatever the partial file held, a 200 answer replaces it instead of being appended.
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << std::string(1000, 'x');
    server->SetIgnoreRange(true);
    Download(1);
    EXPECT_EQ(outcomes, (std::vector<int>{WebRequestDownLoad::kComplete}));
    EXPECT_EQ(GetRanges(), std::vector<std::string>{"bytes=1000-200000"});
    EXPECT_EQ(ReadText(target), data);
    EXPECT_TRUE(log->Contains(LogLevel::Warning, "whole file"));
}

TEST_F(WebRequestDownLoadTest, FailedSizeQueryEndsWithoutCallbackOrFile) {
    url = server->BaseUrl() + "/files/missing.bin";
    downloader->DownLoad(url, target.string(), [this](int code) { outcomes.push_back(code); });
    // Waits on isDone, because the callback is not called when the size is unknown.
    ASSERT_TRUE(RunUntil([&] { return downloader->isDone(); }));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(server->CountRequests("GET", "/files/missing.bin"), 0u);
    EXPECT_TRUE(log->Contains(LogLevel::Error, "Content-Length"));
}

TEST_F(WebRequestDownLoadTest, DestroyingTheComponentClosesTheFileAndStopsTheTransfer) {
    server->SetThrottle(100000);
    downloader->DownLoad(url, target.string(), [this](int code) { outcomes.push_back(code); });
    ASSERT_TRUE(RunUntil([&] { return downloader->fileLength > 0; }));
    // Destroys the scene object that owns the component. The frames stepped next let the
    // destruction take effect.
    platform::engine::Object::Destroy(downloader->Owner());
    Step(2);
    EXPECT_EQ(WebRequestSystem::ActiveCount(), 0u);
    EXPECT_TRUE(outcomes.empty());
    // What had arrived stays on disk as a clean prefix of the data, so the expected text is cut to
    // the size found.
    const auto size = fs::file_size(target);
    EXPECT_LT(size, kSize);
    EXPECT_EQ(ReadText(target), data.substr(0, size));
}

// The first callback must stay silent once its transfer is replaced, and the second download still
// has to leave the whole file behind.
TEST_F(WebRequestDownLoadTest, NewDownloadReplacesARunningOne) {
    server->SetThrottle(200000);
    std::vector<int> first;
    downloader->DownLoad(url, target.string(), [&](int code) { first.push_back(code); });
    ASSERT_TRUE(RunUntil([&] { return downloader->fileLength > 0; }));
    server->SetThrottle(0);
    Download(1);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(outcomes, (std::vector<int>{WebRequestDownLoad::kComplete}));
    EXPECT_EQ(ReadText(target), data);
}

}  // namespace
}  // namespace corvanta
