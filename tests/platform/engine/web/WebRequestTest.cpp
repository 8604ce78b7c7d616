/*
 * Exercises WebRequest and WebRequestSystem against a real HTTP server running inside the test
 * process, plus two pure text helpers that need no server. The fixture registers its routes,
 * starts the server on its own thread and creates an Engine; a test then builds a request, calls
 * Send and drives it with RunUntilDone or repeated Update calls, since completion callbacks run
 * inside Update on the test thread. Server handlers run on other threads, so what they share with
 * a running test (chunk permits, uploaded parts) goes through one mutex. Teardown has to wake
 * blocked handlers before it stops the server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/render/Image.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebErrors.h"
#include "platform/engine/web/WebForm.h"
#include "platform/engine/web/WebRequest.h"
#include "platform/engine/web/WebRequestSystem.h"
#include "support/TestSupport.h"

using namespace corvanta::platform::engine;
using namespace std::chrono_literals;

namespace {

// Upper bound handed to RunUntilDone, so a request that hangs fails its test instead of blocking
// the run.
constexpr double kTimeout = 10.0;
// The streamed body is kChunk * kChunks = 3000 bytes, written at offsets 0, 1000 and 2000.
constexpr std::size_t kChunk = 1000;
constexpr int kChunks = 3;

// Byte i is (i * 7 + 3) mod 256. As 7 is odd, 256 consecutive bytes take all 256 values, NUL, CR
// and LF included, so text handling of binary data would show. The three 1000-byte chunks start
// with 3, 91 and 179, so swapped or repeated chunks fail a comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

std::string AsString(const std::vector<std::uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// Six different pixels, some with a low byte other than 0xFF, so a swapped channel, row or column
// changes the result. PNG is lossless, which lets the tests compare decoded pixels exactly.
Image TestPicture() {
    Image img(3, 2);
    const std::uint32_t colours[] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF,
                                     0x12345678, 0xFFFFFF00, 0x000000FF};
    // Row by row: i = 4 lands at x = 1, y = 1.
    for (int i = 0; i < 6; ++i) img.SetPixel(i % 3, i / 3, colours[i]);
    return img;
}

// A loopback TCP socket bound to a free port. Without listen() connecting to it is refused;
// listening but never accepting, it takes connections that never get an answer.
class LoopbackSocket {
  public:
    // Port 0 in the zeroed address asks the kernel for a free port. If a step fails, port_ stays
    // 0, which is why users assert port() > 0 before building a URL. The bound descriptor also
    // holds the port for the object's lifetime.
    explicit LoopbackSocket(bool listen) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The order matters and short-circuits: bind picks the port, listen is tried only when
        // asked for, and getsockname then overwrites addr with the port that was picked.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            (listen && ::listen(fd_, 4) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~LoopbackSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after it had been reused.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace

// One in-process HTTP server per test on a random loopback port; every route is registered
// before the server thread starts.
class WebRequestTest : public ::testing::Test {
  protected:
    // The image and file bytes are filled in before the server thread starts and stay unchanged
    // afterwards, so handlers read them without the lock. A failed assertion here skips the test
    // body, but TearDown still runs.
    void SetUp() override {
        Log::SetConsole(false);
        engine_ = std::make_unique<Engine>();
        png_ = TestPicture().EncodePng();
        // One flat colour keeps JPEG loss small enough to check a pixel within a narrow tolerance.
        jpeg_ = Image(16, 16, 0x2080C0FF).EncodeJpeg(95);
        file_ = Pattern(1000);

        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        // Replies "<X-Token>|injected" or "<X-Token>|clean". The second half shows whether a
        // header named Injected arrived as a header of its own.
        server_.Get("/echo-header", [](const httplib::Request& req, httplib::Response& res) {
            const std::string injected = req.has_header("Injected") ? "injected" : "clean";
            res.set_content(req.get_header_value("X-Token") + "|" + injected, "text/plain");
        });
        server_.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(AsString(file_), "application/octet-stream");
        });
        server_.Get("/image.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(AsString(png_), "image/png");
        });
        server_.Get("/image.jpg", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(AsString(jpeg_), "image/jpeg");
        });
        server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server_.Get("/forbidden",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 403; });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        // Points from http to a file URL, to check that a server cannot steer a request into the
        // local file system.
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        // kChunks chunks of kChunk bytes; chunk k > 0 is sent only once the test has allowed it,
        // so the test sees the body grow frame by frame without any timing guesses.
        auto provider = [this](std::size_t offset, httplib::DataSink& sink, bool chunked) {
            // Recovers the chunk index from the offset: 0, 1000 and 2000 give 0, 1 and 2. It
            // relies on each successful write being exactly kChunk bytes.
            const std::size_t k = offset / kChunk;
            if (k > 0) {
                std::unique_lock lock(mutex_);
                // The wait gives up the mutex while blocked, so Permit and TearDown can get in. It
                // ends on a permit for chunk k, on release_, or after 10 s.
                cv_.wait_for(lock, 10s, [&] { return release_ || permits_ >= k; });
                // Woken by release_ or the time limit without a permit: returning false makes
                // httplib drop the response rather than send a chunk the test did not allow.
                if (permits_ < k) return false;
            }
            const auto data = Pattern(kChunk * kChunks);
            if (!sink.write(reinterpret_cast<const char*>(data.data()) + offset, kChunk)) {
                return false;
            }
            if (chunked && k + 1 == kChunks) sink.done();  // sized bodies end by their length
            return true;
        };
        // The provider is captured by value because it is a local of SetUp, while the handler runs
        // long after SetUp has returned. It still points at the fixture, which outlives the server
        // thread joined in TearDown.
        server_.Get("/stream", [provider](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "application/octet-stream",
                [provider](std::size_t offset, httplib::DataSink& sink) {
                    return provider(offset, sink, true);
                });
        });
        // Same chunks, but with the total size given up front, so the client gets a Content-Length
        // and can work out its progress.
        server_.Get("/stream-sized", [provider](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                kChunk * kChunks, "application/octet-stream",
                [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return provider(offset, sink, false);
                });
        });
        // Runs on a server thread, hence the lock; the test takes the same one before it looks at
        // files_.
        server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            files_ = req.files;
            res.set_content("stored", "text/plain");
        });
        // Echoes the content type and the body with a bar between them, so one string comparison
        // covers both.
        server_.Post("/raw", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });

        server_.set_tcp_nodelay(true);  // no delayed-ACK stalls on reused connections
        // Binding comes first and apart from listening, so port_ is known before the thread
        // exists. listen_after_bind blocks until stop is called and therefore needs its own
        // thread.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Waits for the thread to reach its accept loop, for at most 5 s.
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(server_.is_running());
    }

    // The order matters. A provider blocked in its wait is released first, otherwise the server's
    // shutdown could sit out the rest of the 10 s. The engine goes next, then the server, and the
    // thread is joined last, before the members its handlers use are destroyed.
    void TearDown() override {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        cv_.notify_all();
        engine_.reset();  // aborts the transfers still in flight
        server_.stop();
        // Not joinable if SetUp gave up before it started the thread.
        if (thread_.joinable()) thread_.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Allows chunks up to and including the given index: Permit(2) frees chunks 1 and 2. The
    // maximum means that a smaller value takes nothing back, so a test that starts a second stream
    // has to reset permits_ itself.
    void Permit(std::size_t chunk) {
        {
            std::lock_guard lock(mutex_);
            permits_ = std::max(permits_, chunk);
        }
        cv_.notify_all();
    }

    httplib::Server server_;
    std::thread thread_;
    std::unique_ptr<Engine> engine_;
    int port_ = 0;
    // Guards release_, permits_ and files_. Both flags change under it, so a provider between its
    // check and its wait cannot miss the notification.
    std::mutex mutex_;
    std::condition_variable cv_;
    bool release_ = false;
    // Highest chunk index the server may send. At 0 only the first chunk goes out, as that one
    // does not wait.
    std::size_t permits_ = 0;
    httplib::MultipartFormDataMap files_;
    std::vector<std::uint8_t> png_, jpeg_, file_;
};

TEST_F(WebRequestTest, GetDeliversBodyHeadersAndCallbackInsideALaterUpdate) {
    auto request = WebRequest::Get(Url("/hello"));
    int calls = 0;
    request->SetCompletionCallback([&](WebRequest& r) {
        ++calls;
        EXPECT_TRUE(r.IsDone());
        EXPECT_EQ(&r, request.get());
    });
    // Send only starts the transfer. The checks below pin down that the request is sent but not
    // done and that no callback runs from within Send itself.
    request->Send();
    EXPECT_TRUE(request->IsSent());
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(WebRequestSystem::ActiveCount(), 1u);

    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Method(), "GET");
    EXPECT_EQ(request->Text(), "hello world");
    // "hello world" is 11 bytes long.
    EXPECT_EQ(request->DownloadedBytes(), 11u);
    EXPECT_FLOAT_EQ(request->DownloadProgress(), 1.0f);
    // The server sent X-Test; looking it up in another case shows that response header names are
    // matched without regard to case.
    EXPECT_EQ(request->GetResponseHeader("x-TEST"), "yes");
    EXPECT_EQ(request->GetResponseHeader("content-type"), "text/plain");
    EXPECT_FALSE(request->HasResponseHeader("X-Absent"));
    EXPECT_EQ(WebRequestSystem::ActiveCount(), 0u);

    // The callback is not called again, and a finished request cannot be sent twice.
    WebRequestSystem::Update();
    request->Send();
    EXPECT_EQ(calls, 1);
}

// The local handle goes out of scope with the transfer still running, so only the system's own
// reference can carry the request to its callback. The callback captures just the string;
// capturing the shared pointer would make the request keep itself alive and spoil the expiry
// check.
TEST_F(WebRequestTest, RequestKeptAliveByTheSystemUntilItsCallbackRan) {
    std::string body;
    std::weak_ptr<WebRequest> weak;
    {
        auto request = WebRequest::Get(Url("/hello"));
        request->SetCompletionCallback([&](WebRequest& r) { body = r.Text(); });
        request->Send();
        weak = request;
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // There is no handle left to give to RunUntilDone, so the loop pumps Update by hand until the
    // callback has filled the body or 10 s have gone by.
    while (body.empty() && std::chrono::steady_clock::now() < deadline) {
        WebRequestSystem::Update();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(body, "hello world");
    // The loop stops right after the Update that ran the callback, so by then the system must have
    // let go of the request as well.
    EXPECT_TRUE(weak.expired());
}

TEST_F(WebRequestTest, HeadHasHeadersButNoBody) {
    auto request = WebRequest::Head(Url("/file"));
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Method(), "HEAD");
    // The server reports the length a GET would deliver, while the body and the byte count of the
    // HEAD itself stay empty.
    EXPECT_EQ(request->GetResponseHeader("Content-Length"), "1000");
    EXPECT_TRUE(request->Body().empty());
    EXPECT_EQ(request->DownloadedBytes(), 0u);
}

TEST_F(WebRequestTest, RequestHeadersReachTheServerAndInjectionIsRefused) {
    auto request = WebRequest::Get(Url("/echo-header"));
    EXPECT_TRUE(request->SetRequestHeader("X-Token", "first"));
    EXPECT_TRUE(request->SetRequestHeader("x-token", "abc123"));  // replaces, any case
    // The CR LF would end this header and start another one on the wire. The setter returns false
    // and keeps nothing, which the "clean" half of the reply confirms.
    EXPECT_FALSE(request->SetRequestHeader("X-Bad", "a\r\nInjected: 1"));
    EXPECT_FALSE(request->SetRequestHeader("Bad Name", "v"));
    EXPECT_FALSE(request->SetRequestHeader("", "v"));
    EXPECT_EQ(request->GetRequestHeader("X-TOKEN"), "abc123");
    request->Send();
    // Headers are fixed once the request has been sent.
    EXPECT_FALSE(request->SetRequestHeader("X-Late", "v"));
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Text(), "abc123|clean");
}

// Sends one file with name and type, one plain field, and one file relying on the defaults, then
// compares them with what the server parsed.
TEST_F(WebRequestTest, MultipartPostCarriesFieldsAndFilesInOrder) {
    const auto blob = Pattern(3000);
    WebForm form;
    form.AddBinaryData("imageData", png_, "head.png", "image/png");
    form.AddField("user", "alice");
    form.AddBinaryData("blob", blob);
    auto request = WebRequest::Post(Url("/upload"), form);
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->Method(), "POST");
    EXPECT_EQ(request->Text(), "stored");
    // The count covers the whole encoded form. Boundaries, part headers and the user field come on
    // top of the two blobs, so it has to be larger than their sum.
    EXPECT_GT(request->UploadedBytes(), png_.size() + blob.size());
    EXPECT_FLOAT_EQ(request->UploadProgress(), 1.0f);

    // files_ was written by the upload handler on a server thread.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(files_.count("imageData"), 1u);
    const auto& image = files_.find("imageData")->second;
    EXPECT_EQ(image.filename, "head.png");
    EXPECT_EQ(image.content_type, "image/png");
    EXPECT_EQ(image.content, AsString(png_));
    ASSERT_EQ(files_.count("user"), 1u);
    EXPECT_EQ(files_.find("user")->second.content, "alice");
    // A plain field must not carry a file name, or a server would take it for an uploaded file.
    EXPECT_EQ(files_.find("user")->second.filename, "");
    ASSERT_EQ(files_.count("blob"), 1u);
    EXPECT_EQ(files_.find("blob")->second.filename, WebForm::kDefaultFileName);
    EXPECT_EQ(files_.find("blob")->second.content_type, WebForm::kDefaultMimeType);
    EXPECT_EQ(files_.find("blob")->second.content, AsString(blob));
}

TEST_F(WebRequestTest, PostBytesSendsTheBodyWithItsContentType) {
    const std::string json = R"({"q":"hi"})";
    auto request =
        WebRequest::PostBytes(Url("/raw"), {json.begin(), json.end()}, "application/json");
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->Text(), "application/json|" + json);
}

// A complete HTTP answer with an error status counts as ProtocolError, unlike a failure to get an
// answer at all. The /missing path has no route, so httplib itself produces the 404.
TEST_F(WebRequestTest, HttpErrorsAreProtocolErrorsWithTheStatusLine) {
    struct Case {
        const char* path;
        long code;
        const char* error;
    };
    const Case cases[] = {
        {"/missing", 404, "HTTP/1.1 404 Not Found"},
        {"/forbidden", 403, "HTTP/1.1 403 Forbidden"},
        {"/fail", 500, "HTTP/1.1 500 Internal Server Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto request = WebRequest::Get(Url(c.path));
        request->Send();
        ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
        EXPECT_EQ(request->Result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(request->ResponseCode(), c.code);
        EXPECT_EQ(request->Error(), c.error);
    }
    // The error body stays readable.
    auto request = WebRequest::Get(Url("/fail"));
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Text(), "broken");
}

TEST_F(WebRequestTest, RefusedPortIsAConnectionError) {
    LoopbackSocket refusing(false);
    // A port of 0 means the socket setup failed, and the test would then prove nothing.
    ASSERT_GT(refusing.port(), 0);
    auto request = WebRequest::Get(refusing.Url("/x"));
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    // No HTTP answer came back, so there is no status code to report.
    EXPECT_EQ(request->ResponseCode(), 0);
    // rfind with start position 0 can only match at the beginning, which makes this a starts-with
    // test. The part after the prefix may differ between systems, so the next check only asks that
    // there is one.
    EXPECT_EQ(request->Error().rfind("Cannot connect to destination host: ", 0), 0u)
        << request->Error();
    EXPECT_GT(request->Error().size(), std::string("Cannot connect to destination host: ").size());
}

// One table row per way of failing without an HTTP error status. The limit of 100 bytes is hit by
// the 1000-byte /file and gives DataProcessingError; the other rows end as ConnectionError.
TEST_F(WebRequestTest, TransferFailuresBelowHttp) {
    struct Case {
        const char* name;
        std::string url;
        double timeout;
        std::size_t maxBody;
        WebRequestResult result;
        std::string errorPrefix;
    };
    // Has to stay open during the loop: the timeout row needs a peer that takes the connection and
    // stays silent.
    LoopbackSocket silent(true);
    ASSERT_GT(silent.port(), 0);
    const Case cases[] = {
        {"timeout", silent.Url("/never"), 0.2, WebRequest::kDefaultMaxBodyBytes,
         WebRequestResult::ConnectionError, "Request timeout: "},
        {"body limit", Url("/file"), 0, 100, WebRequestResult::DataProcessingError,
         WebBodyTooLargeText(100)},
        {"redirect into a local file", Url("/to-file"), 0, WebRequest::kDefaultMaxBodyBytes,
         WebRequestResult::ConnectionError, ""},
        {"malformed url", "http://[::1", 0, WebRequest::kDefaultMaxBodyBytes,
         WebRequestResult::ConnectionError, "Malformed URL: "},
        {"unsupported scheme", "gopher://127.0.0.1/", 0, WebRequest::kDefaultMaxBodyBytes,
         WebRequestResult::ConnectionError, "Unsupported protocol: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(c.url);
        // Only the first row sets a time limit. The rows with 0 must fail for their own reason and
        // not by running out of time.
        request->SetTimeout(c.timeout);
        request->SetMaxBodyBytes(c.maxBody);
        request->Send();
        ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
        EXPECT_EQ(request->Result(), c.result) << request->Error();
        EXPECT_EQ(request->Error().rfind(c.errorPrefix, 0), 0u) << request->Error();
        // Checked apart from the prefix, so that each failure is known to carry a text.
        EXPECT_FALSE(request->Error().empty());
    }
}

TEST_F(WebRequestTest, RedirectIsFollowedAndOnlyTheFinalHeadersRemain) {
    auto request = WebRequest::Get(Url("/redirect"));
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Text(), "hello world");
    EXPECT_EQ(request->GetResponseHeader("X-Test"), "yes");
    // Location was part of the /redirect answer only. Finding it here would mean that headers of
    // the first response leaked into the final one.
    EXPECT_FALSE(request->HasResponseHeader("Location"));
}

// Both ends of the range are inclusive: 400-999 is 600 bytes, the tail of the 1000-byte file.
// Status 206 counts as success just like 200.
TEST_F(WebRequestTest, RangeRequestGetsPartialContent) {
    auto request = WebRequest::Get(Url("/file"));
    request->SetRequestHeader("Range", "bytes=400-999");
    request->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(request, kTimeout));
    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(request->ResponseCode(), 206);
    EXPECT_EQ(request->GetResponseHeader("Content-Range"), "bytes 400-999/1000");
    EXPECT_EQ(request->Body(), std::vector<std::uint8_t>(file_.begin() + 400, file_.end()));
}

// Runs the same three chunks with and without a known length, and drains the received bytes in
// each frame. The server holds back chunk k until the test has seen the bytes before it.
TEST_F(WebRequestTest, ProgressiveBodyGrowsAcrossFramesAndCanBeTaken) {
    for (const char* path : {"/stream", "/stream-sized"}) {
        SCOPED_TRACE(path);
        {
            std::lock_guard lock(mutex_);
            // Permit only raises the value, so without this reset the second pass would find its
            // chunks already allowed.
            permits_ = 0;
        }
        const bool sized = std::string(path) == "/stream-sized";
        auto request = WebRequest::Get(Url(path));
        request->Send();
        std::vector<std::uint8_t> taken;
        std::vector<std::uint64_t> seenInProgress;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            WebRequestSystem::Update();
            // Taking the bytes empties the request's buffer but leaves DownloadedBytes alone,
            // which is why the total is still 3000 at the end while Body is empty.
            auto bytes = request->TakeReceivedBytes();
            taken.insert(taken.end(), bytes.begin(), bytes.end());
            const std::uint64_t n = request->DownloadedBytes();
            // Records a total only when it is new and the transfer is still running. At n = 1000
            // the permit rises to 1000 / 1000 = 1, which frees the second chunk; a partly received
            // chunk rounds down and frees nothing.
            if (!request->IsDone() && n > 0 &&
                (seenInProgress.empty() || seenInProgress.back() != n)) {
                seenInProgress.push_back(n);
                EXPECT_FALSE(request->IsDone());
                const float progress = request->DownloadProgress();
                if (sized) {
                    // With the length known, 1000 of 3000 bytes give about 0.333.
                    EXPECT_NEAR(progress, static_cast<float>(n) / (kChunk * kChunks), 1e-6);
                } else {
                    EXPECT_EQ(progress, 0.0f);  // length unknown until done
                }
                // Let the server send the next chunk only once this one has been seen.
                Permit(n / kChunk);
            }
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
        auto rest = request->TakeReceivedBytes();
        taken.insert(taken.end(), rest.begin(), rest.end());
        EXPECT_EQ(taken, Pattern(kChunk * kChunks));
        EXPECT_EQ(request->DownloadedBytes(), kChunk * kChunks);
        EXPECT_TRUE(request->Body().empty());
        // Two and not three, because the last chunk and the end of the transfer may arrive in the
        // same Update.
        ASSERT_GE(seenInProgress.size(), 2u);
        EXPECT_EQ(seenInProgress.front(), kChunk);
        EXPECT_TRUE(std::is_sorted(seenInProgress.begin(), seenInProgress.end()));
    }
}

TEST_F(WebRequestTest, AbortMidTransferStopsAtOnceAndCallsBackInTheNextUpdate) {
    auto request = WebRequest::Get(Url("/stream"));
    int calls = 0;
    WebRequestResult seen = WebRequestResult::InProgress;
    request->SetCompletionCallback([&](WebRequest& r) {
        ++calls;
        seen = r.Result();
    });
    request->Send();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stops after the first chunk. With no permit given the server holds back the second, so the
    // count is exactly kChunk and the transfer cannot have finished.
    while (request->DownloadedBytes() < kChunk && std::chrono::steady_clock::now() < deadline) {
        WebRequestSystem::Update();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(request->DownloadedBytes(), kChunk);
    ASSERT_FALSE(request->IsDone());

    // The state changes at once, but the callback is left for the next Update, so a caller of
    // Abort is not re-entered from inside the call.
    request->Abort();
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(request->Result(), WebRequestResult::Aborted);
    EXPECT_EQ(request->Error(), kWebAbortedText);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(WebRequestSystem::ActiveCount(), 0u);
    Permit(kChunks);  // the server would send more now; none of it may arrive

    WebRequestSystem::Update();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, WebRequestResult::Aborted);
    // Gives late data about 20 ms to turn up; neither the byte count nor the number of callbacks
    // may move.
    for (int i = 0; i < 20; ++i) {
        WebRequestSystem::Update();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(request->DownloadedBytes(), kChunk);
    // What arrived before the abort stays readable.
    EXPECT_EQ(request->Body().size(), kChunk);

    request->Abort();  // a second abort changes nothing
    WebRequestSystem::Update();
    EXPECT_EQ(calls, 1);
}

TEST_F(WebRequestTest, AbortBeforeSendAndEngineEndInFlight) {
    auto unsent = WebRequest::Get(Url("/hello"));
    int unsentCalls = 0;
    unsent->SetCompletionCallback([&](WebRequest&) { ++unsentCalls; });
    // Aborting finishes a request that was never sent. Its callback still comes in the next
    // Update, and a later Send is turned down.
    unsent->Abort();
    EXPECT_TRUE(unsent->IsDone());
    unsent->Send();  // refused
    EXPECT_FALSE(unsent->IsSent());
    WebRequestSystem::Update();
    EXPECT_EQ(unsentCalls, 1);
    EXPECT_EQ(unsent->Result(), WebRequestResult::Aborted);

    // The engine going aborts what is in flight and calls nobody back.
    auto flying = WebRequest::Get(Url("/stream"));
    int flyingCalls = 0;
    flying->SetCompletionCallback([&](WebRequest&) { ++flyingCalls; });
    flying->Send();
    WebRequestSystem::Update();
    // The test's own pointer keeps the request object valid, so its final state can be read after
    // the engine is gone.
    engine_.reset();
    EXPECT_TRUE(flying->IsDone());
    EXPECT_EQ(flying->Result(), WebRequestResult::Aborted);
    EXPECT_EQ(WebRequestSystem::ActiveCount(), 0u);
    // Update is called here with no engine in place; it must find nothing to do and run no
    // leftover callback.
    WebRequestSystem::Update();
    EXPECT_EQ(flyingCalls, 0);

    // The next engine starts with transfers of its own.
    engine_ = std::make_unique<Engine>();
    auto again = WebRequest::Get(Url("/hello"));
    again->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(again, kTimeout));
    EXPECT_EQ(again->Text(), "hello world");
}

TEST_F(WebRequestTest, CallbacksMaySendFurtherRequests) {
    std::string second;
    auto first = WebRequest::Get(Url("/hello"));
    // Declared outside the callback, which captures it by reference, so the second request can be
    // waited for once the first is done.
    std::shared_ptr<WebRequest> next;
    first->SetCompletionCallback([&](WebRequest&) {
        next = WebRequest::Get(Url("/echo-header"));
        next->SetRequestHeader("X-Token", "chained");
        next->SetCompletionCallback([&](WebRequest& r) { second = r.Text(); });
        next->Send();
    });
    first->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(first, kTimeout));
    ASSERT_TRUE(next);
    EXPECT_TRUE(second.empty());  // sent during that Update; it runs from the next one
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(next, kTimeout));
    EXPECT_EQ(second, "chained|clean");
}

// Covers both image formats, a body that is no image, and an HTTP error. All four requests are
// sent before the first wait, so they are in flight together.
TEST_F(WebRequestTest, TextureDownloadsDecodeOrReportWhyNot) {
    const Image expected = TestPicture();
    auto png = WebRequest::GetTexture(Url("/image.png"));
    auto jpeg = WebRequest::GetTexture(Url("/image.jpg"));
    auto text = WebRequest::GetTexture(Url("/hello"));
    auto missing = WebRequest::GetTexture(Url("/missing.png"));
    // Goes through pointers, since a list of the shared pointers themselves would copy them.
    for (auto* r : {&png, &jpeg, &text, &missing}) (*r)->Send();
    for (auto* r : {&png, &jpeg, &text, &missing}) {
        ASSERT_TRUE(WebRequestSystem::RunUntilDone(*r, kTimeout));
    }

    ASSERT_EQ(png->Result(), WebRequestResult::Success) << png->Error();
    ASSERT_NE(png->GetImage(), nullptr);
    EXPECT_EQ(png->GetImage()->width, 3);
    EXPECT_EQ(png->GetImage()->height, 2);
    EXPECT_EQ(png->GetImage()->pixels, expected.pixels);

    ASSERT_EQ(jpeg->Result(), WebRequestResult::Success) << jpeg->Error();
    ASSERT_NE(jpeg->GetImage(), nullptr);
    EXPECT_EQ(jpeg->GetImage()->width, 16);
    // JPEG is lossy, so the channels of the source colour 0x2080C0FF are compared within 4 steps
    // each. The top byte is red, followed by green and blue.
    const std::uint32_t px = jpeg->GetImage()->GetPixel(8, 8);
    EXPECT_NEAR(static_cast<int>(px >> 24), 0x20, 4);
    EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 0x80, 4);
    EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 0xC0, 4);

    // The transfer itself worked; the request fails because the bytes cannot be decoded.
    EXPECT_EQ(text->Result(), WebRequestResult::DataProcessingError);
    EXPECT_EQ(text->GetImage(), nullptr);
    EXPECT_NE(text->Error().find("unknown format"), std::string::npos) << text->Error();

    // The HTTP status decides first: a 404 is reported as such and not as an image that failed to
    // decode.
    EXPECT_EQ(missing->Result(), WebRequestResult::ProtocolError);
    EXPECT_EQ(missing->GetImage(), nullptr);
}

// A file URL given directly by the caller is allowed, in contrast to a redirect that leads to one.
TEST_F(WebRequestTest, FileUrlsReadLocalFiles) {
    corvanta::test::TempDir dir;
    const auto path = dir.path() / "cached.png";
    {
        // The inner scope closes the stream, so the bytes are on file before the request reads
        // them.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png_.data()),
                  static_cast<std::streamsize>(png_.size()));
    }
    auto found = WebRequest::GetTexture("file://" + path.string());
    auto absent = WebRequest::Get("file://" + (dir.path() / "none.png").string());
    found->Send();
    absent->Send();
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(found, kTimeout));
    ASSERT_TRUE(WebRequestSystem::RunUntilDone(absent, kTimeout));
    EXPECT_EQ(found->Result(), WebRequestResult::Success) << found->Error();
    ASSERT_NE(found->GetImage(), nullptr);
    EXPECT_EQ(found->GetImage()->pixels, TestPicture().pixels);
    // A file that cannot be read has no HTTP status to report and shares ConnectionError with
    // failed connections.
    EXPECT_EQ(absent->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(absent->Error().rfind("Cannot read file: ", 0), 0u) << absent->Error();
}

TEST(WebRequestText, EscapeUrlEncodesEverythingButUnreservedBytes) {
    EXPECT_EQ(WebRequest::EscapeUrl("a-b_c.d~e"), "a-b_c.d~e");
    // Works on UTF-8 bytes, so é becomes the two escapes %C3%A9. A space turns into %20, not a
    // plus sign, and the slash is escaped too, so the function suits single components and not
    // whole URLs.
    EXPECT_EQ(WebRequest::EscapeUrl("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(WebRequest::EscapeUrl("你好"), "%E4%BD%A0%E5%A5%BD");
}

TEST(WebRequestText, HttpErrorTextUsesTheStatusLineOrTheStandardPhrase) {
    EXPECT_EQ(WebHttpErrorText(404, "HTTP/1.1 404 Not Found"), "HTTP/1.1 404 Not Found");
    // Trailing white space of the status line is cut off.
    EXPECT_EQ(WebHttpErrorText(418, "HTTP/1.1 418 I'm a teapot "), "HTTP/1.1 418 I'm a teapot");
    // HTTP/2 has no reason phrase, so the standard one for the code is added after the line's own
    // version and number.
    EXPECT_EQ(WebHttpErrorText(404, "HTTP/2 404 "), "HTTP/2 404 Not Found");
    EXPECT_EQ(WebHttpErrorText(503, ""), "HTTP/1.1 503 Service Unavailable");
    // 499 has no standard phrase, so the text ends after the number, without a trailing space.
    EXPECT_EQ(WebHttpErrorText(499, ""), "HTTP/1.1 499");
}
