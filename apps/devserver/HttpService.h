// The development server's HTTP side, on loopback: static files with HEAD and byte ranges,
// generated pictures, an upload endpoint that keeps what it receives, and the update endpoint
// of the sample game's patcher, and the translation endpoints (TranslationService.h). Switches slow
// or cut transfers so resumed downloads can be tried.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/TranslationService.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace CLI {
class App;
}

namespace corvanta::devserver {

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;                      // 0: any free port (see HttpService::Port)
    std::filesystem::path root;        // served under /files/ (and /images/ first looks here)
    std::filesystem::path uploadDir;   // where uploads are stored; empty: memory only
    std::filesystem::path updateDir;   // the files of the current version for the patcher
    std::filesystem::path updateBase;  // the shipped files: unchanged ones stay out of the patch
    std::string updateVersion = "1";
    std::uint64_t throttleBytesPerSecond = 0;  // 0: as fast as possible
    std::uint64_t disconnectAfterBytes = 0;    // 0: never; else each body is cut after this many
    bool ignoreRange = false;  // answer range requests with the whole file, status 200
    TranslationFault translationFault = TranslationFault::None;
};

// Adds the --http-* options to a command line.
void AddHttpOptions(CLI::App& app, HttpOptions& options);

// What the server saw of one request.
struct HttpRequestRecord {
    std::string method;
    std::string path;
    std::string range;                               // the Range header, "" when none
    std::string ifRange;                             // the If-Range header, "" when none
    std::multimap<std::string, std::string> params;  // the query's parameters, decoded
};

// One stored upload: the form's text fields and its binary parts.
struct HttpUpload {
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
        std::filesystem::path storedAt;  // empty when no upload folder is set
    };
    std::string path;
    std::map<std::string, std::string> fields;
    std::vector<Part> parts;
};

class HttpService {
  public:
    // Largest request body accepted (uploads), and largest generated picture side.
    static constexpr std::size_t kMaxUploadBytes = std::size_t{32} * 1024 * 1024;
    static constexpr int kMaxImageSide = 2048;

    explicit HttpService(HttpOptions options);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds and starts serving on a thread of its own; false with `error` when it cannot bind.
    bool Start(std::string& error);
    void Stop();
    bool IsRunning() const;
    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    // Switches that may change while serving; they apply to transfers that start afterwards.
    void SetThrottle(std::uint64_t bytesPerSecond) { throttle_ = bytesPerSecond; }
    void SetDisconnectAfter(std::uint64_t bytes) { disconnectAfter_ = bytes; }
    void SetIgnoreRange(bool ignore) { ignoreRange_ = ignore; }
    void SetTranslationFault(TranslationFault fault) { translation_.SetFault(fault); }

    std::vector<HttpRequestRecord> Requests() const;
    std::size_t CountRequests(const std::string& method, const std::string& path) const;
    std::vector<HttpUpload> Uploads() const;
    void ClearRecords();

    // Rebuilds the patch from the update folders (after they changed), bumping to `version`.
    bool RebuildUpdate(const std::string& version, std::string& error);

  private:
    struct UpdateFiles;

    void Record(const httplib::Request& req);
    void ServeFile(const std::filesystem::path& file, const std::string& contentType,
                   const httplib::Request& req, httplib::Response& res);
    void ServeBytes(std::shared_ptr<const std::string> bytes, const std::string& contentType,
                    const httplib::Request& req, httplib::Response& res);
    // Reads n bytes at an offset of the body into a buffer; false when it cannot.
    using Reader = std::function<bool(std::uint64_t offset, std::size_t n, char* out)>;
    // Answers with the body or the asked range of it, throttled and cut as switched.
    // `etag` (when not empty) is sent, and a range whose If-Range names another is answered
    // with the whole content.
    void ServeContent(std::uint64_t size, Reader read, const std::string& contentType,
                      const httplib::Request& req, httplib::Response& res,
                      const std::string& etag = {});
    void HandleImage(const httplib::Request& req, httplib::Response& res);
    void HandleUpload(const httplib::Request& req, httplib::Response& res);
    void HandleUpdate(const std::string& name, const httplib::Request& req, httplib::Response& res);

    HttpOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<std::uint64_t> throttle_;
    std::atomic<std::uint64_t> disconnectAfter_;
    std::atomic<bool> ignoreRange_;
    std::atomic<bool> stopping_{false};
    TranslationService translation_;

    mutable std::mutex mutex_;
    std::vector<HttpRequestRecord> requests_;
    std::vector<HttpUpload> uploads_;
    std::uint64_t uploadCounter_ = 0;
    std::shared_ptr<const UpdateFiles> update_;
    std::filesystem::path workDir_;  // the built patch lives here
};

}  // namespace corvanta::devserver
