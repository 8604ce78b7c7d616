#include "resources/WebRequestDownLoad.h"

#include <sys/types.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"
#include "platform/engine/web/WebRequest.h"

namespace corvanta {
namespace {

using corvanta::platform::engine::Trim;

namespace fs = std::filesystem;
using platform::engine::Log;
using platform::engine::NextFrame;
using platform::engine::Task;
using platform::engine::WaitFor;
using platform::engine::WebRequest;
using platform::engine::WebRequestResult;

// A signed 64-bit decimal, the whole text; -1 when it is not one or is negative.
std::int64_t ParseInt64(std::string_view text) {
    text = Trim(text);
    std::int64_t value = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return -1;
    return value;
}

// The status code of a status line such as "HTTP/1.1 206 Partial Content"; 0 when unknown.
long StatusOf(std::string_view line) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    line.remove_prefix(space + 1);
    long code = 0;
    std::from_chars(line.data(), line.data() + line.size(), code);
    return code;
}

// The first byte position of a "Content-Range: bytes a-b/c" header; -1 when unreadable.
std::int64_t RangeStartOf(std::string_view header) {
    header = Trim(header);
    if (!header.starts_with("bytes ")) return -1;
    header.remove_prefix(6);
    return ParseInt64(header.substr(0, header.find('-')));
}

// What tells one version of the server's file from another: a strong ETag, else
// Last-Modified; "" when the answer has neither. A weak ETag cannot serve in If-Range.
std::string ValidatorOf(const WebRequest& response) {
    std::string etag(Trim(response.GetResponseHeader("ETag")));
    if (!etag.empty() && !etag.starts_with("W/")) return etag;
    return std::string(Trim(response.GetResponseHeader("Last-Modified")));
}

// The validator of the answer a partial file was written from is kept beside it.
fs::path ValidatorPath(const std::string& path) {
    return fs::path(path + ".validator");
}

std::string ReadValidator(const std::string& path) {
    std::FILE* f = std::fopen(ValidatorPath(path).c_str(), "rb");
    if (!f) return {};
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    return std::string(buffer, n);
}

void WriteValidator(const std::string& path, const std::string& validator) {
    std::error_code ec;
    if (validator.empty()) {
        fs::remove(ValidatorPath(path), ec);
        return;
    }
    if (std::FILE* f = std::fopen(ValidatorPath(path).c_str(), "wb")) {
        std::fwrite(validator.data(), 1, validator.size(), f);
        std::fclose(f);
    }
}

// A request still in flight when its task goes (component destroyed, download replaced) is
// aborted, so the transfer does not go on in the background.
struct AbortOnExit {
    std::shared_ptr<WebRequest> request;
    ~AbortOnExit() {
        if (request && request->IsSent() && !request->IsDone()) request->Abort();
    }
};

}  // namespace

WebRequestDownLoad::~WebRequestDownLoad() {
    CloseFile();
}

void WebRequestDownLoad::OnDestroy() {
    CloseFile();
}

void WebRequestDownLoad::CloseFile() {
    if (fileStream) std::fclose(fileStream);
    fileStream = nullptr;
}

void WebRequestDownLoad::DownLoad(const std::string& url, const std::string& path, Callback func) {
    CloseFile();
    const std::uint64_t generation = ++generation_;
    platform::engine::Engine::Current().StartTask(
        DownLoadTask(url, path, std::move(func), generation), this);
}

Task WebRequestDownLoad::DownLoadTask(std::string url, std::string path, Callback func,
                                      std::uint64_t generation) {
    // A later DownLoad on this component takes over the file and the fields; from then on this
    // task only winds down.
    auto current = [this, generation] { return generation == generation_; };

    AbortOnExit head{WebRequest::Head(url)};
    head.request->Send();
    co_await WaitFor{*head.request};
    if (!current()) co_return;

    std::int64_t total = -1;
    if (head.request->Succeeded())
        total = ParseInt64(head.request->GetResponseHeader("Content-Length"));
    if (total < 0) {
        Log::Error("WebRequestDownLoad: no usable Content-Length for " + url +
                   (head.request->Error().empty() ? "" : ": " + head.request->Error()));
        isDone_ = true;
        co_return;
    }

    const fs::path target(path);
    std::error_code ec;
    if (target.has_parent_path() && !fs::exists(target.parent_path(), ec))
        fs::create_directories(target.parent_path(), ec);
    // Append mode keeps what is there and puts every write at the end, where the missing range
    // begins.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        Log::Error("WebRequestDownLoad: cannot open " + path + ": " +
                   std::error_code(errno, std::generic_category()).message());
        isDone_ = true;
        co_return;
    }
    fileStream = file;
    std::fseek(file, 0, SEEK_END);
    fileLength = static_cast<std::int64_t>(ftello(file));

    // A partial file of another version of the server's file is of no use: start over.
    const std::string stored = fileLength > 0 ? ReadValidator(path) : std::string();
    const std::string serverVersion = ValidatorOf(*head.request);
    if (!stored.empty() && !serverVersion.empty() && stored != serverVersion) {
        Log::Warning("WebRequestDownLoad: " + url + " has changed since " + path +
                     " was begun; starting it over");
        if (std::fflush(file) != 0 || ::ftruncate(fileno(file), 0) != 0) {
            Log::Error("WebRequestDownLoad: cannot truncate " + path);
            CloseFile();
            isDone_ = true;
            co_return;
        }
        fileLength = 0;
    }

    auto updateProgress = [&] {
        progress_ =
            fileLength >= total
                ? 1.0f
                : static_cast<float>(static_cast<double>(fileLength) / static_cast<double>(total));
    };

    if (fileLength >= total) {
        progress_ = 1.0f;
    } else {
        const std::int64_t start = fileLength;
        AbortOnExit get{WebRequest::Get(url)};
        get.request->SetRequestHeader(
            "Range", "bytes=" + std::to_string(start) + "-" + std::to_string(total));
        // Only a range of the same version: a changed file comes back whole (status 200).
        if (start > 0 && !stored.empty()) get.request->SetRequestHeader("If-Range", stored);
        get.request->Send();
        bool checked = false;  // the response's kind has been looked at
        long status = 0;

        for (;;) {
            if (get.request->IsDone()) break;
            if (isStop_) {
                get.request->Abort();
                if (func) func(kStopped);
                if (!current()) co_return;
                isDone_ = true;
                break;
            }
            co_await NextFrame{};
            if (!current()) co_return;

            std::vector<std::uint8_t> bytes = get.request->TakeReceivedBytes();
            std::string failure;
            if (!bytes.empty() && !checked) {
                checked = true;
                status = StatusOf(get.request->StatusLine());
                if (status == 200 || status == 206) WriteValidator(path, ValidatorOf(*get.request));
                if (status == 200 && start > 0) {
                    // The server ignored the range and sends the whole file: start the file
                    // over rather than append a second copy after the part we had.
                    Log::Warning("WebRequestDownLoad: " + url +
                                 " answered the range request with the whole file; starting " +
                                 path + " over");
                    std::fflush(file);
                    if (::ftruncate(fileno(file), 0) != 0) {
                        failure = "cannot truncate " + path;
                    } else {
                        fileLength = 0;
                    }
                } else if (status == 206 &&
                           RangeStartOf(get.request->GetResponseHeader("Content-Range")) != start) {
                    failure = "the partial answer for " + url + " does not start at byte " +
                              std::to_string(start);
                }
            }
            // The body of an error answer is not part of the file.
            if (failure.empty() && !bytes.empty() && status < 400) {
                const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), file);
                fileLength += static_cast<std::int64_t>(put);
                if (put != bytes.size() || std::fflush(file) != 0) {
                    failure = "cannot write " + path + ": " +
                              std::error_code(errno, std::generic_category()).message();
                }
                updateProgress();
            }

            const WebRequestResult result = get.request->Result();
            const bool requestFailed = get.request->IsDone() && result != WebRequestResult::Success;
            if (!failure.empty() || requestFailed) {
                Log::Error("WebRequestDownLoad: " +
                           (failure.empty() ? get.request->Error() + " (" + url + ")" : failure));
                get.request->Abort();
                if (func) func(kFailed);
                if (!current()) co_return;
                isDone_ = true;
                break;
            }
        }
    }

    CloseFile();
    // What reached the disk is what counts, also after a failed write.
    const auto onDisk = fs::file_size(target, ec);
    if (!ec) fileLength = static_cast<std::int64_t>(onDisk);
    updateProgress();
    const bool complete = progress_ >= 1.0f;
    if (complete) {
        fs::remove(ValidatorPath(path), ec);
        Log::Warning("isDone");
    }
    if (func) func(complete ? kComplete : kIncomplete);
    if (current()) isDone_ = true;
}

}  // namespace corvanta
