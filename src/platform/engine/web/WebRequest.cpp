/*
 * Carries one request from set-up to its completion callback. Send() hands it to WebRequestSystem,
 * which has BuildTransfer() configure a curl handle; while curl runs, OnHeader, OnBody and
 * OnProgress store what arrives in the request itself. OnTransferDone() then turns the curl code,
 * size flags and status into a result and frees the handles, and Deliver() runs the callback
 * later. Abort() takes a shorter path to the same delivery. The flags sent_, done_ and delivered_
 * only ever go from false to true, and the easy handle must leave the multi handle before the
 * transfer is released.
 */
#include "platform/engine/web/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <type_traits>

#include "platform/engine/system/Log.h"
#include "platform/engine/system/Strings.h"
#include "platform/engine/web/WebErrors.h"
#include "platform/engine/web/WebRequestSystem.h"

namespace corvanta::platform::engine {

// curl_easy_setopt is variadic, so the compiler would not notice a callback whose parameter types
// differ from those curl calls it with.
static_assert(std::is_same_v<curl_off_t, std::int64_t>,
              "the progress callback is declared with std::int64_t for curl_off_t");

struct WebRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    // curl writes here for as long as the easy handle lives, so the buffer shares its lifetime. It
    // starts empty, which WebConnectionErrorText takes as "no message".
    char errorBuffer[CURL_ERROR_SIZE] = {};

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    // The null checks matter because BuildTransfer can stop halfway and leave some of the handles
    // unset.
    ~Transfer() {
        // The form must outlive the easy handle that refers to it.
        if (easy) curl_easy_cleanup(easy);
        if (mime) curl_mime_free(mime);
        if (headers) curl_slist_free_all(headers);
    }
};

namespace {

using corvanta::platform::engine::Trim;

// Folds ASCII letters only and ignores the locale: "Content-Type" equals "content-type", while
// bytes above 127 must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The characters HTTP allows in a header name. Blank and colon are not among them, so "X-A: b" is
// refused as a name.
bool IsTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

// There is no default case, so compilers can warn when a new enumerator lacks a name; the last
// return covers values outside the enum.
const char* WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress:
            return "InProgress";
        case WebRequestResult::Success:
            return "Success";
        case WebRequestResult::ConnectionError:
            return "ConnectionError";
        case WebRequestResult::ProtocolError:
            return "ProtocolError";
        case WebRequestResult::DataProcessingError:
            return "DataProcessingError";
        case WebRequestResult::Aborted:
            return "Aborted";
    }
    return "InProgress";
}

// The constructor is public because make_shared has to call it, while the private tag type steers
// callers to the factories. Send() and Abort() use shared_from_this(), which throws for an object
// no shared_ptr owns.
WebRequest::WebRequest(Private, std::string method, std::string url)
    : method_(std::move(method)), url_(std::move(url)) {}

// Defined here because destroying the unique_ptr needs the complete Transfer type, which the
// header only declares.
WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Make(std::string method, std::string url) {
    return std::make_shared<WebRequest>(Private{}, std::move(method), std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return Make("GET", std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Head(std::string url) {
    return Make("HEAD", std::move(url));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, WebForm form) {
    auto request = Make("POST", std::move(url));
    // Having a form at all, even one without parts, makes BuildTransfer choose the form branch.
    request->form_ = std::move(form);
    return request;
}

std::shared_ptr<WebRequest> WebRequest::PostBytes(std::string url, std::vector<std::uint8_t> bytes,
                                                  std::string contentType) {
    auto request = Make("POST", std::move(url));
    // curl does not copy a body given through CURLOPT_POSTFIELDS, so these bytes must stay
    // unchanged until the transfer ends.
    request->postBytes_ = std::move(bytes);
    // Keeps an empty body apart from no body; without the flag a POST of zero bytes would be set
    // up as a GET.
    request->hasPostBytes_ = true;
    // A content type that SetRequestHeader refuses leaves the request usable but without this
    // header. curl then sends its default for posts, application/x-www-form-urlencoded, as it does
    // when the type is empty.
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", contentType);
    return request;
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    auto request = Make("GET", std::move(url));
    request->decodeImage_ = true;
    return request;
}

bool WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    // Both flags are needed: a request aborted before Send() is done but was never sent.
    if (sent_ || done_) {
        Log::Warning("WebRequest::SetRequestHeader: " + std::string(name) +
                     " set after the request was sent; ignored");
        return false;
    }
    const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(),
                                                     [](char c) { return IsTokenChar(c); });
    // The explicit length 3 keeps the NUL in the search set, where a plain literal would end
    // before it. The check runs on the untrimmed value, so "abc\n" is refused and not quietly
    // shortened.
    const bool valueOk = value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    if (!nameOk || !valueOk) {
        Log::Warning("WebRequest::SetRequestHeader: refused header \"" + std::string(name) +
                     "\" (invalid characters in name or value)");
        return false;
    }
    const std::string_view trimmed = Trim(value);
    for (auto& [n, v] : requestHeaders_) {
        if (EqualsNoCase(n, name)) {
            // The entry keeps its place and the spelling of the name it was first given.
            v = std::string(trimmed);
            return true;
        }
    }
    requestHeaders_.emplace_back(std::string(name), std::string(trimmed));
    return true;
}

std::string WebRequest::GetRequestHeader(std::string_view name) const {
    for (const auto& [n, v] : requestHeaders_) {
        if (EqualsNoCase(n, name)) return v;
    }
    return {};
}

void WebRequest::Send() {
    if (sent_ || done_) {
        Log::Warning("WebRequest::Send: " + url_ + " was already sent or has finished");
        return;
    }
    sent_ = true;
    WebRequestSystem::Start(shared_from_this());
}

void WebRequest::Abort() {
    if (done_) return;
    // Stop() erases the system's reference, which may be the last one, so this copy keeps the
    // object alive through the remaining steps.
    auto self = shared_from_this();
    // Must come before FinishAborted(): Stop() finds the transfer by its easy handle and takes it
    // out of the multi handle, and FinishAborted() then frees that handle.
    WebRequestSystem::Stop(*this);
    FinishAborted();
    WebRequestSystem::QueueDelivery(self);
}

void* WebRequest::EasyHandle() const {
    return transfer_ ? transfer_->easy : nullptr;
}

// On false the request goes to the failed starts and is reported by the next Update(). Whatever
// was built so far stays in transfer_ and is freed by OnTransferDone().
bool WebRequest::BuildTransfer() {
    transfer_ = std::make_unique<Transfer>();
    CURL* easy = curl_easy_init();
    if (!easy) return false;
    transfer_->easy = easy;
    bool ok = true;
    // A refused option does not stop the set-up; it only turns the final return value to false.
    auto set = [&](CURLoption option, auto value) {
        if (curl_easy_setopt(easy, option, value) != CURLE_OK) ok = false;
    };
    set(CURLOPT_URL, url_.c_str());
    set(CURLOPT_PRIVATE, static_cast<void*>(this));
    set(CURLOPT_ERRORBUFFER, transfer_->errorBuffer);
    // Resolver time-outs must not use signals: the frame loop owns the main thread.
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_WRITEFUNCTION, &WebRequest::OnBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
    set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    set(CURLOPT_XFERINFOFUNCTION, &WebRequest::OnProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // file:// serves the local picture cache; a server may never redirect there.
    set(CURLOPT_PROTOCOLS_STR, "http,https,file");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(CURLOPT_USERAGENT, "Corvanta");
    // curl reads 0 as "no limit", so a tiny time-out must not round down to it: 0.0004 s gives
    // 0.4, cut to 0, raised to 1 ms. 2.5 s gives 2500.
    if (timeoutSeconds_ > 0) {
        set(CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeoutSeconds_ * 1000.0)));
    }

    if (method_ == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    } else if (form_) {
        curl_mime* mime = curl_mime_init(easy);
        // Stored before the parts are added, so that an early return still leaves it for the
        // Transfer destructor to free.
        transfer_->mime = mime;
        if (!mime) return false;
        for (const WebForm::Part& part : form_->Parts()) {
            curl_mimepart* p = curl_mime_addpart(mime);
            if (!p) return false;
            curl_mime_name(p, part.name.c_str());
            curl_mime_data(p, reinterpret_cast<const char*>(part.data.data()), part.data.size());
            if (part.isFile) {
                curl_mime_filename(p, part.fileName.c_str());
                curl_mime_type(p, part.mimeType.c_str());
            }
        }
        set(CURLOPT_MIMEPOST, mime);
    } else if (hasPostBytes_) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBytes_.size()));
        set(CURLOPT_POSTFIELDS,
            postBytes_.empty() ? "" : reinterpret_cast<const char*>(postBytes_.data()));
    } else {
        set(CURLOPT_HTTPGET, 1L);
    }

    curl_slist* headers = nullptr;
    auto add = [&](const std::string& line) {
        // When appending fails, curl returns null and leaves the old list intact, so the head is
        // replaced only on success and the list can still be freed.
        curl_slist* next = curl_slist_append(headers, line.c_str());
        if (!next) {
            ok = false;
            return;
        }
        headers = next;
    };
    bool hasExpect = false;
    for (const auto& [name, value] : requestHeaders_) {
        if (EqualsNoCase(name, "Expect")) hasExpect = true;
        // "Name;" is curl's way to send a header with an empty value.
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    // Without this curl holds bodies above 1 MiB back for a "100 Continue" that some servers
    // never send.
    if (!hasExpect && method_ == "POST") add("Expect:");
    // curl uses this list without copying it, so it has to live as long as the easy handle.
    transfer_->headers = headers;
    if (headers) set(CURLOPT_HTTPHEADER, headers);
    return ok;
}

void WebRequest::OnTransferDone(int curlCode) {
    CURL* easy = transfer_ ? transfer_->easy : nullptr;
    if (easy) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode_);
    // The size flags go first: a callback that returns 0 makes curl fail with CURLE_WRITE_ERROR,
    // which would otherwise be reported as a ConnectionError.
    if (bodyTooLarge_) {
        result_ = WebRequestResult::DataProcessingError;
        error_ = WebBodyTooLargeText(maxBodyBytes_);
    } else if (headersTooLarge_) {
        result_ = WebRequestResult::DataProcessingError;
        error_ = WebHeadersTooLargeText(kMaxHeaderBytes);
    } else if (curlCode != CURLE_OK) {
        result_ = WebRequestResult::ConnectionError;
        error_ = WebConnectionErrorText(curlCode, transfer_ ? transfer_->errorBuffer : "");
    } else if (responseCode_ >= 400) {
        result_ = WebRequestResult::ProtocolError;
        error_ = WebHttpErrorText(responseCode_, statusLine_);
    } else {
        result_ = WebRequestResult::Success;
        error_.clear();
        if (decodeImage_) {
            std::string why;
            // Decodes what body_ holds now, so bytes of a texture request must not be taken before
            // it completes.
            image_ = Image::Decode(body_, &why);
            if (!image_) {
                result_ = WebRequestResult::DataProcessingError;
                error_ = why;
            }
        }
    }
    done_ = true;
    ReleaseTransfer();
}

// Leaves body, headers and counters readable. It does not queue the callback; Abort() does that
// itself.
void WebRequest::FinishAborted() {
    result_ = WebRequestResult::Aborted;
    error_ = std::string(kWebAbortedText);
    done_ = true;
    ReleaseTransfer();
}

void WebRequest::ReleaseTransfer() {
    transfer_.reset();
}

void WebRequest::Deliver() {
    if (delivered_) return;
    // Set before the call, so a nested Deliver() does nothing. The callback is moved out first, so
    // whatever it captured is freed on return even if the request lives on.
    delivered_ = true;
    Callback callback = std::move(callback_);
    callback_ = nullptr;
    if (!callback) return;
    // One failing callback must not keep the other completions of this frame from arriving.
    try {
        callback(*this);
    } catch (const std::exception& e) {
        Log::Error("WebRequest completion callback for " + url_ + " failed: " + e.what());
    } catch (...) {
        Log::Error("WebRequest completion callback for " + url_ + " failed");
    }
}

std::size_t WebRequest::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<WebRequest*>(user);
    const std::size_t length = size * count;
    // A chunk that would pass the limit is dropped whole. With a limit of 10 and 8 bytes held, 2
    // more are stored, but 3 more end the transfer. Only untaken bytes count.
    if (self->body_.size() + length > self->maxBodyBytes_) {
        self->bodyTooLarge_ = true;
        return 0;  // curl ends the transfer with a write error
    }
    self->body_.insert(self->body_.end(), data, data + length);
    self->downloadedBytes_ += length;
    return length;
}

std::size_t WebRequest::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<WebRequest*>(user);
    const std::size_t length = size * count;
    // Counts over the whole transfer and is not reset by a new status line, so a redirect chain
    // shares one limit.
    self->headerBytes_ += length;
    if (self->headerBytes_ > kMaxHeaderBytes) {
        self->headersTooLarge_ = true;
        return 0;
    }
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // Each response of a redirect chain (and each interim 1xx) starts over.
        self->statusLine_ = std::string(line);
        self->responseHeaders_.clear();
        return length;
    }
    if (line.empty()) return length;
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous header.
        if (!self->responseHeaders_.empty()) {
            auto& value = self->responseHeaders_.back().second;
            value += ' ';
            value += Trim(line);
        }
        return length;
    }
    const auto colon = line.find(':');
    // Returning the full length tells curl to go on, so a line without a colon is skipped and does
    // not fail the transfer.
    if (colon == std::string_view::npos) return length;
    // Splits at the first colon only: "X-Time: 10:30" gives "X-Time" and "10:30".
    self->responseHeaders_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                        std::string(Trim(line.substr(colon + 1))));
    return length;
}

// Returning 0 lets the transfer continue; other values can make curl abort it. curl's own count of
// received bytes is ignored because OnBody counts what was stored.
int WebRequest::OnProgress(void* user, std::int64_t dlTotal, std::int64_t /*dlNow*/,
                           std::int64_t ulTotal, std::int64_t ulNow) {
    auto* self = static_cast<WebRequest*>(user);
    self->downloadTotal_ = dlTotal;
    self->uploadTotal_ = ulTotal;
    self->uploadedBytes_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ulNow));
    return 0;
}

float WebRequest::DownloadProgress() const {
    // Success comes first, so an empty body or one of unknown length still ends at 1. A request
    // aborted after 300 of 1200 bytes stays at 0.25.
    if (done_ && result_ == WebRequestResult::Success) return 1.0f;
    if (downloadTotal_ <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(downloadedBytes_) /
                                             static_cast<double>(downloadTotal_)));
}

float WebRequest::UploadProgress() const {
    if (done_ && result_ == WebRequestResult::Success) return 1.0f;
    if (uploadTotal_ <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(static_cast<double>(uploadedBytes_) /
                                             static_cast<double>(uploadTotal_)));
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    std::string joined;
    // A separate flag, since an empty first value must still get its separator: "" and "b" join to
    // ", b".
    bool found = false;
    for (const auto& [n, v] : responseHeaders_) {
        if (!EqualsNoCase(n, name)) continue;
        if (found) joined += ", ";
        joined += v;
        found = true;
    }
    return joined;
}

// Tells an absent header from one with an empty value, which GetResponseHeader cannot.
bool WebRequest::HasResponseHeader(std::string_view name) const {
    return std::any_of(responseHeaders_.begin(), responseHeaders_.end(),
                       [&](const Header& h) { return EqualsNoCase(h.first, name); });
}

std::vector<std::uint8_t> WebRequest::TakeReceivedBytes() {
    std::vector<std::uint8_t> taken;
    // The swap leaves body_ empty, which restarts the size check in OnBody, while downloadedBytes_
    // keeps its total.
    taken.swap(body_);
    return taken;
}

std::string WebRequest::EscapeUrl(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes above 127 are negative and would index outside kHex. The two
        // UTF-8 bytes C3 A9 become "%C3%A9", and a blank becomes "%20".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace corvanta::platform::engine
