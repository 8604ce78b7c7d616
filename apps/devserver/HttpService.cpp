/*
 * Serves files, generated pictures, uploads and a patch over HTTP on the configured host. Start
 * makes a work folder, builds the patch if an update folder is set, registers the routes, binds
 * the port and only then starts the listening thread. The handlers for downloads end in
 * ServeContent, which settles ranges and sends the body in pieces under the throttle and
 * disconnect settings. Requests run on worker threads, so the request and upload records and the
 * current patch are shared under one mutex. Stop must come before the work folder is removed, as
 * the destructor does.
 */
#include "HttpService.h"

#include <httplib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/engine/render/Image.h"
#include "platform/engine/system/Md5.h"
#include "platform/net/ZipWriter.h"

namespace corvanta::devserver {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kWorkerThreads = 32;
// A throttled transfer writes this often, so the rate is smooth and Stop() is never held up.
constexpr auto kThrottleTick = 20ms;

// `relative` below `root`, when it names something inside it: no "..", no absolute path, no
// backslash, and no link on the way that leads out.
std::optional<fs::path> SafeJoin(const fs::path& root, const std::string& relative) {
    // Without this check an empty root would let names resolve against the process's working
    // folder.
    if (root.empty() || relative.empty() || relative.front() == '/') return std::nullopt;
    if (relative.find('\\') != std::string::npos || relative.find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path rel(relative);
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    // Both paths are resolved with their links before they are compared. weakly_canonical also
    // accepts a path whose end does not exist, so a missing file passes here and the caller has to
    // test for it.
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path real = fs::weakly_canonical(root / rel, ec);
    if (ec) return std::nullopt;
    auto r = realRoot.begin();
    auto p = real.begin();
    // Compared part by part, not as text: /srv/www2 is not below /srv/www although the string
    // starts the same.
    for (; r != realRoot.end(); ++r, ++p)
        if (p == real.end() || *r != *p) return std::nullopt;
    return real;
}

std::string ContentTypeOf(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".txt" || ext == ".lua") return "text/plain";
    if (ext == ".json") return "application/json";
    if (ext == ".zip") return "application/zip";
    return "application/octet-stream";
}

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// None means the header is ignored and the whole content sent, Satisfiable a 206 with part of it,
// Unsatisfiable a 416.
enum class RangeKind { None, Satisfiable, Unsatisfiable };

// One "bytes=a-b", "bytes=a-" or "bytes=-n" range; several ranges are answered whole.
RangeKind ParseRange(const std::string& header, std::uint64_t size, ByteRange& range) {
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos)
        return RangeKind::None;
    const std::string spec = header.substr(6);
    const auto dash = spec.find('-');
    if (dash == std::string::npos) return RangeKind::None;
    // Takes digits up to the end of the string only: empty text, a sign, trailing characters or a
    // value beyond 64 bits fail.
    auto number = [](const std::string& s, std::uint64_t& v) {
        if (s.empty()) return false;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && end == s.data() + s.size();
    };
    const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    std::uint64_t first = 0, last = 0;
    if (a.empty()) {  // the last n bytes
        // A suffix counts from the end: with 1000 bytes, -200 gives 800 to 999 and -5000 is cut to
        // 0 to 999. Zero or an unreadable number is unsatisfiable, and the size test keeps size -
        // 1 from wrapping.
        if (!number(b, last) || last == 0) return RangeKind::Unsatisfiable;
        if (size == 0) return RangeKind::Unsatisfiable;
        range = {size - std::min(last, size), size - 1};
        return RangeKind::Satisfiable;
    }
    if (!number(a, first)) return RangeKind::None;
    if (b.empty()) {
        last = size ? size - 1 : 0;
    } else if (!number(b, last) || last < first) {
        return RangeKind::None;
    }
    // With 1000 bytes, 900-2000 becomes 900 to 999, while a first of 1000 is past the end. This
    // test also catches empty content before size - 1 below could wrap.
    if (first >= size) return RangeKind::Unsatisfiable;
    range = {first, std::min(last, size - 1)};
    return RangeKind::Satisfiable;
}

// Turns a client's file name into a single path component: "../a b.png" becomes "_.._a_b.png". The
// added underscore keeps the result from being empty or starting with a dot.
std::string SanitizeFileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        const bool plain =
            std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        out += plain ? c : '_';
    }
    if (out.empty() || out.front() == '.') out.insert(out.begin(), '_');
    return out.substr(0, 100);
}

std::string Md5OfText(const std::string& text) {
    return platform::engine::Md5::Hex(text);
}

// The end-of-central-directory record alone: a valid archive with no entries (the zip
// library writes no file at all for an empty archive).
std::string EmptyZip() {
    // 22 bytes is the size of this record without a comment; after the signature its counts, sizes
    // and offsets are all zero.
    std::string eocd(22, '\0');
    eocd.replace(0, 4, "PK\x05\x06");
    return eocd;
}

}  // namespace

// The patch as built from the update folders.
struct HttpService::UpdateFiles {
    std::string version;
    std::string filesTxt;  // every current file: "path|md5|size" lines
    std::string patchTxt;  // "patch.zip|md5|size", then one such line per file in the zip
    fs::path zipPath;
};

void AddHttpOptions(CLI::App& app, HttpOptions& o) {
    app.add_option("--http-port", o.port, "HTTP port on loopback (0: any free port)");
    app.add_option("--http-root", o.root, "folder served under /files/ and /images/");
    app.add_option("--http-upload-dir", o.uploadDir, "folder where uploads are stored");
    app.add_option("--http-update-dir", o.updateDir, "current files offered to the patcher");
    app.add_option("--http-update-base", o.updateBase,
                   "shipped files; files equal to these are left out of the patch");
    app.add_option("--http-update-version", o.updateVersion, "version the patcher is offered");
    app.add_option("--http-throttle", o.throttleBytesPerSecond,
                   "largest transfer rate in bytes per second (0: unlimited)");
    app.add_option("--http-disconnect-after", o.disconnectAfterBytes,
                   "cut every response body after this many bytes (0: never)");
    app.add_flag("--http-ignore-range", o.ignoreRange,
                 "answer range requests with the whole file (status 200)");
    app.add_option("--http-translate-fault", o.translationFault,
                   "translation fault to inject: none, not-json or no-key")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, TranslationFault>{{"none", TranslationFault::None},
                                                    {"not-json", TranslationFault::NotJson},
                                                    {"no-key", TranslationFault::NoKey}}));
}

// The later members read options_ because the parameter has been moved from; options_ must
// therefore be declared ahead of them.
HttpService::HttpService(HttpOptions options)
    : options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()),
      throttle_(options_.throttleBytesPerSecond),
      disconnectAfter_(options_.disconnectAfterBytes),
      ignoreRange_(options_.ignoreRange) {}

// Stop joins the listening thread first, so no handler still reads the patch archive when its
// folder goes.
HttpService::~HttpService() {
    Stop();
    if (!workDir_.empty()) {
        std::error_code ec;
        fs::remove_all(workDir_, ec);
    }
}

std::string HttpService::BaseUrl() const {
    return "http://" + options_.host + ":" + std::to_string(port_);
}

bool HttpService::IsRunning() const {
    return server_->is_running();
}

bool HttpService::Start(std::string& error) {
    {
        // Process id and a random number keep the folders of several services apart, within one
        // process too.
        std::random_device rd;
        workDir_ = fs::temp_directory_path() / ("corvanta-devserver-" + std::to_string(::getpid()) +
                                                "-" + std::to_string(rd()));
        std::error_code ec;
        fs::create_directories(workDir_, ec);
        if (ec) {
            error = "cannot create " + workDir_.string() + ": " + ec.message();
            return false;
        }
    }
    // Needs workDir_, where the archive is written. A failure here returns before any port is
    // bound.
    if (!options_.updateDir.empty() && !RebuildUpdate(options_.updateVersion, error)) return false;

    httplib::Server& s = *server_;
    s.set_payload_max_length(kMaxUploadBytes);
    s.set_tcp_nodelay(true);
    // Each kept-alive connection holds a worker while it idles; a game asking for dozens of
    // pictures at once must not queue behind them.
    s.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    s.set_keep_alive_timeout(1);
    // Runs before a route is chosen, so requests that end in 404 are recorded too; Unhandled lets
    // routing go on.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        Record(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The first matching route wins, so /files/a/update/b is looked up below the root and does not
    // reach the update route further down.
    s.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto file = SafeJoin(options_.root, req.matches[1]);
        std::error_code ec;
        if (!file || !fs::is_regular_file(*file, ec)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        ServeFile(*file, ContentTypeOf(*file), req, res);
    });
    s.Get(R"(/images/(.+))",
          [this](const httplib::Request& req, httplib::Response& res) { HandleImage(req, res); });
    s.Get(R"(/(?:.*/)?update/([A-Za-z0-9_.-]+))",
          [this](const httplib::Request& req, httplib::Response& res) {
              HandleUpdate(req.matches[1], req, res);
          });
    s.Get(R"(/status/(\d{3}))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("status " + std::string(req.matches[1]) + "\n", "text/plain");
    });
    s.Post(R"(/status/(\d{3}))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("status " + std::string(req.matches[1]) + "\n", "text/plain");
    });
    // The upload addresses of the channels end in /file/add/<name>; /upload is the short form.
    auto upload = [this](const httplib::Request& req, httplib::Response& res) {
        HandleUpload(req, res);
    };
    s.Post(R"(/upload)", upload);
    s.Post(R"(/(?:.*/)?file/add/[^/]+)", upload);
    translation_.SetFault(options_.translationFault);
    translation_.Install(s);

    // Binding before the thread starts fixes port_ early, so BaseUrl is right as soon as Start
    // succeeds, also when the system picked the port.
    port_ = options_.port > 0 ? (s.bind_to_port(options_.host, options_.port) ? options_.port : -1)
                              : s.bind_to_any_port(options_.host);
    if (port_ <= 0) {
        error = "cannot bind HTTP on " + options_.host + ":" + std::to_string(options_.port);
        port_ = 0;
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // listen_after_bind runs in the other thread; waiting here lets the caller connect as soon as
    // Start succeeds, and gives up after five seconds.
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    if (!server_->is_running()) {
        error = "the HTTP server did not start";
        Stop();
        return false;
    }
    return true;
}

void HttpService::Stop() {
    // Set first: running transfers see it at their next piece and give up, so the join does not
    // wait for a slow download to finish. A second call finds no joinable thread and returns.
    stopping_ = true;
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

void HttpService::Record(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    requests_.push_back({req.method,
                         req.path,
                         req.get_header_value("Range"),
                         req.get_header_value("If-Range"),
                         {req.params.begin(), req.params.end()}});
}

std::vector<HttpRequestRecord> HttpService::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpService::CountRequests(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        requests_.begin(), requests_.end(),
        [&](const HttpRequestRecord& r) { return r.method == method && r.path == path; }));
}

std::vector<HttpUpload> HttpService::Uploads() const {
    std::lock_guard lock(mutex_);
    return uploads_;
}

// uploadCounter_ is left alone, so later uploads do not overwrite files stored earlier.
void HttpService::ClearRecords() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    uploads_.clear();
}

void HttpService::ServeFile(const fs::path& file, const std::string& contentType,
                            const httplib::Request& req, httplib::Response& res) {
    // Files are read in pieces while sending, so a large archive is never held in memory.
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    const auto modified = fs::last_write_time(file, ec);
    if (!*in || ec) {
        res.status = 500;
        res.set_content("cannot read file\n", "text/plain");
        return;
    }
    // Size and modification time tell one version of the file from the next.
    const std::string etag = "\"" + std::to_string(size) + "-" +
                             std::to_string(modified.time_since_epoch().count()) + "\"";
    ServeContent(
        size,
        [in](std::uint64_t offset, std::size_t n, char* out) {
            // A read that came up short leaves the stream failed, and a failed stream ignores
            // seeks.
            in->clear();
            in->seekg(static_cast<std::streamoff>(offset));
            in->read(out, static_cast<std::streamsize>(n));
            // Getting fewer than n bytes, as after the file shrank, returns false and so ends the
            // transfer.
            return in->gcount() == static_cast<std::streamsize>(n);
        },
        contentType, req, res, etag);
}

void HttpService::ServeBytes(std::shared_ptr<const std::string> bytes,
                             const std::string& contentType, const httplib::Request& req,
                             httplib::Response& res) {
    // The reader below holds a share of bytes, because sending goes on after this method has
    // returned. Without an ETag, a request with If-Range gets the whole content.
    const std::uint64_t size = bytes->size();
    ServeContent(
        size,
        [bytes](std::uint64_t offset, std::size_t n, char* out) {
            if (offset + n > bytes->size()) return false;
            std::copy_n(bytes->data() + offset, n, out);
            return true;
        },
        contentType, req, res);
}

// Only sets up the response: the provider registered at the end runs later, when the library sends
// the body, so it must not refer to locals by reference.
void HttpService::ServeContent(std::uint64_t size, Reader read, const std::string& contentType,
                               const httplib::Request& req, httplib::Response& res,
                               const std::string& etag) {
    ByteRange range{0, size ? size - 1 : 0};
    RangeKind kind = RangeKind::None;
    if (!etag.empty()) res.set_header("ETag", etag);
    // A range of another version of the content is not wanted: the whole content is.
    const bool sameVersion =
        !req.has_header("If-Range") || (!etag.empty() && req.get_header_value("If-Range") == etag);
    // kind stays None when ranges are switched off, the versions differ or no range was asked for,
    // and the full 200 answer follows.
    if (!ignoreRange_ && sameVersion && req.has_header("Range"))
        kind = ParseRange(req.get_header_value("Range"), size, range);
    // Ranges are answered here; the library must not cut the already cut body once more.
    const_cast<httplib::Request&>(req).ranges.clear();
    res.set_header("Accept-Ranges", "bytes");
    if (kind == RangeKind::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        res.set_content("", contentType);
        return;
    }
    std::uint64_t first = 0, length = size;
    if (kind == RangeKind::Satisfiable) {
        first = range.first;
        length = range.last - range.first + 1;
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                            std::to_string(range.last) + "/" +
                                            std::to_string(size));
    } else {
        res.status = 200;
    }
    // A satisfiable range holds at least one byte, so only empty content ends here.
    if (length == 0) {
        res.set_content("", contentType);
        return;
    }
    // Taken once, so a transfer keeps the limits it began with even if the settings change
    // meanwhile.
    const std::uint64_t throttle = throttle_;
    const std::uint64_t cutAfter = disconnectAfter_;
    // Counts the bytes of this response, not of the connection; shared because the provider may be
    // copied.
    auto sent = std::make_shared<std::uint64_t>(0);
    res.set_content_provider(
        static_cast<std::size_t>(length), contentType,
        [this, read = std::move(read), first, throttle, cutAfter, sent](
            std::size_t offset, std::size_t want, httplib::DataSink& sink) {
            if (stopping_) return false;
            std::size_t chunk = std::min(want, kChunkBytes);
            if (throttle > 0) {
                // A tick of 20 ms comes 50 times a second, so 1,000,000 bytes per second allow
                // 20,000 per tick. The floor of one byte keeps rates below 50 moving.
                const std::uint64_t perTick = std::max<std::uint64_t>(1, throttle / 50);
                chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, perTick));
            }
            if (cutAfter > 0) {
                // With a cut at 100,000, an unthrottled 200,000-byte body goes out as 65,536 and
                // 34,464 bytes; the third call then fails. A body no longer than the limit arrives
                // whole.
                if (*sent >= cutAfter) return false;  // drops the connection mid-body
                chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, cutAfter - *sent));
            }
            std::string buffer(chunk, '\0');
            if (!read(first + offset, chunk, buffer.data())) return false;
            if (!sink.write(buffer.data(), chunk)) return false;
            *sent += chunk;
            if (throttle > 0) std::this_thread::sleep_for(kThrottleTick);
            return true;
        });
}

void HttpService::HandleImage(const httplib::Request& req, httplib::Response& res) {
    const std::string relative = req.matches[1];
    if (!options_.root.empty()) {
        // A name that leads outside or to no file falls through to the generated picture, so a
        // missing image does not end in 404.
        if (auto file = SafeJoin(options_.root / "images", relative)) {
            std::error_code ec;
            if (fs::is_regular_file(*file, ec))
                return ServeFile(*file, ContentTypeOf(*file), req, res);
        }
    }
    // A picture made up from its address: the same address always gives the same pixels, a
    // new version query gives new ones.
    auto side = [&](const char* key, int fallback) {
        if (!req.has_param(key)) return fallback;
        int v = fallback;
        const std::string text = req.get_param_value(key);
        // Text without a leading number, or with one too large for int, leaves v at the fallback;
        // the clamp then keeps the side between 1 and kMaxImageSide.
        std::from_chars(text.data(), text.data() + text.size(), v);
        return std::clamp(v, 1, kMaxImageSide);
    };
    const int w = side("w", 32), h = side("h", 32);
    std::string key = req.path;
    // params is sorted by name, so the order of different query names in the address does not
    // matter.
    for (const auto& [name, value] : req.params) key += "&" + name + "=" + value;
    // Six hex digits are 24 bits of colour: 3fa91c becomes 3FA91C00, and the image gets 3FA91CFF.
    const std::uint32_t rgb =
        static_cast<std::uint32_t>(std::stoul(Md5OfText(key).substr(0, 6), nullptr, 16)) << 8;
    const platform::engine::Image image(w, h, rgb | 0xFFu);
    const auto png = image.EncodePng();
    ServeBytes(std::make_shared<const std::string>(png.begin(), png.end()), "image/png", req, res);
}

void HttpService::HandleUpload(const httplib::Request& req, httplib::Response& res) {
    HttpUpload upload;
    upload.path = req.path;
    for (const auto& [name, value] : req.params) upload.fields[name] = value;
    nlohmann::json parts = nlohmann::json::array();
    for (const auto& [name, item] : req.files) {
        // A form part with neither file name nor content type is a plain field; it replaces a
        // query value of the same name.
        if (item.filename.empty() && item.content_type.empty()) {
            upload.fields[name] = item.content;
            continue;
        }
        HttpUpload::Part part{name, item.filename, item.content_type, item.content, {}};
        if (!options_.uploadDir.empty()) {
            std::uint64_t n;
            {
                // Only the counter needs the lock: once each part has its own number, as in
                // 7_photo.png, the files can be written side by side.
                std::lock_guard lock(mutex_);
                n = ++uploadCounter_;
            }
            std::error_code ec;
            fs::create_directories(options_.uploadDir, ec);
            part.storedAt = options_.uploadDir /
                            (std::to_string(n) + "_" +
                             SanitizeFileName(item.filename.empty() ? name : item.filename));
            std::ofstream out(part.storedAt, std::ios::binary | std::ios::trunc);
            out.write(item.content.data(), static_cast<std::streamsize>(item.content.size()));
            // Covers a folder that could not be created too, since the open then fails. The upload
            // is then not recorded, though parts stored before this one stay on disk.
            if (!out) {
                res.status = 500;
                res.set_content("cannot store the upload\n", "text/plain");
                return;
            }
        }
        parts.push_back({{"name", name},
                         {"fileName", item.filename},
                         {"contentType", item.content_type},
                         {"size", item.content.size()},
                         {"md5", Md5OfText(item.content)}});
        upload.parts.push_back(std::move(part));
    }
    // Built before upload is moved into the records.
    const nlohmann::json answer = {{"ok", true}, {"parts", parts}, {"fields", upload.fields}};
    {
        std::lock_guard lock(mutex_);
        uploads_.push_back(std::move(upload));
    }
    res.set_content(answer.dump(), "application/json");
}

// Builds everything apart from the live update and swaps it in at the end, so a failure leaves the
// old one on offer. Files are compared by MD5 with the shipped ones; a file that exists only among
// the shipped ones is not mentioned in either list.
bool HttpService::RebuildUpdate(const std::string& version, std::string& error) {
    auto files = std::make_shared<UpdateFiles>();
    files->version = version;
    const fs::path dir = options_.updateDir;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = "update folder " + dir.string() + " is missing";
        return false;
    }
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->is_regular_file()) names.push_back(fs::relative(it->path(), dir).generic_string());
    }
    if (ec) {
        error = "cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
    // Directory order is not specified; sorting makes the lists and the archive repeatable.
    std::sort(names.begin(), names.end());

    auto md5Of = [&](const fs::path& p, std::string& hex) {
        std::string why;
        if (platform::engine::Md5::HexOfFile(p.string(), hex, why)) return true;
        error = why;
        return false;
    };
    std::vector<std::string> changed;
    std::string changedLines;
    for (const std::string& name : names) {
        std::string hex;
        if (!md5Of(dir / name, hex)) return false;
        const auto size = fs::file_size(dir / name, ec);
        const std::string line = name + "|" + hex + "|" + std::to_string(size) + "\n";
        // filesTxt gets every file, patchTxt only those that are new or differ from the shipped
        // one.
        files->filesTxt += line;
        if (!options_.updateBase.empty() && fs::is_regular_file(options_.updateBase / name, ec)) {
            std::string baseHex;
            if (md5Of(options_.updateBase / name, baseHex) && baseHex == hex) continue;
        }
        changed.push_back(name);
        changedLines += line;
    }

    // Folder entries come before the files, parents before children: the extractor does not
    // create a file's folder by itself.
    std::set<std::string> folders;
    for (const std::string& name : changed) {
        // For lua/ui/main.lua this adds lua/ui and lua. The names are relative, so parent_path
        // ends in an empty path and the loop stops. The set sorts a parent before its children
        // because its name is their prefix.
        for (fs::path p = fs::path(name).parent_path(); !p.empty(); p = p.parent_path())
            folders.insert(p.generic_string());
    }
    static std::atomic<std::uint64_t> builds{0};
    // A new name for each build leaves an archive that is still being downloaded untouched; old
    // ones stay until the work folder is removed.
    files->zipPath = workDir_ / ("patch-" + std::to_string(++builds) + ".zip");
    if (changed.empty()) {
        std::ofstream(files->zipPath, std::ios::binary) << EmptyZip();
    } else {
        platform::net::ZipWriter writer;
        writer.SetEntryTime(0);  // the same files always give the same archive
        if (!writer.Create(files->zipPath, error)) return false;
        for (const std::string& folder : folders)
            if (!writer.AddDirectory(folder, error)) return false;
        for (const std::string& name : changed) {
            std::ifstream in(dir / name, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            if (!writer.AddFile(name, bytes, platform::net::ZipWriter::Compression::Deflate, error))
                return false;
        }
        // The archive is complete only after Close, so its hash and size are taken below.
        if (!writer.Close(error)) return false;
    }
    std::string zipHex;
    if (!md5Of(files->zipPath, zipHex)) return false;
    files->patchTxt = "patch.zip|" + zipHex + "|" +
                      std::to_string(fs::file_size(files->zipPath, ec)) + "\n" + changedLines;

    // Held just for the swap; hashing and packing run without blocking requests.
    std::lock_guard lock(mutex_);
    update_ = std::move(files);
    return true;
}

void HttpService::HandleUpdate(const std::string& name, const httplib::Request& req,
                               httplib::Response& res) {
    std::shared_ptr<const UpdateFiles> files;
    {
        // The copied pointer keeps this build's lists alive for the whole request even if
        // RebuildUpdate replaces it.
        std::lock_guard lock(mutex_);
        files = update_;
    }
    if (!files) {
        res.status = 404;
        res.set_content("no update folder is configured\n", "text/plain");
        return;
    }
    auto text = [&](const std::string& body) {
        ServeBytes(std::make_shared<const std::string>(body), "text/plain", req, res);
    };
    if (name == "version.txt") return text(files->version + "\n");
    if (name == "files.txt") return text(files->filesTxt);
    if (name == "patch.txt") return text(files->patchTxt);
    // Read from disk with an ETag, so a broken download can be resumed with If-Range; the text
    // lists above are sent without one.
    if (name == "patch.zip") return ServeFile(files->zipPath, "application/zip", req, res);
    res.status = 404;
    res.set_content("not found\n", "text/plain");
}

}  // namespace corvanta::devserver
