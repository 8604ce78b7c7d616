// One HTTP (or file://) request that advances on the frame loop: create it with a factory, set
// headers and limits, Send() it, then poll IsDone() each frame or give a completion callback.
// Transfers move only inside WebRequestSystem::Update(); nothing here blocks or calls back
// from another thread, and completion is never reported inside Send().
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/render/Image.h"
#include "platform/engine/web/WebForm.h"

namespace corvanta::platform::engine {

enum class WebRequestResult {
    InProgress,           // not finished (or not sent yet)
    Success,              // a complete response with a status below 400 (or a file read)
    ConnectionError,      // no complete response: connect, resolve, time-out, broken transfer
    ProtocolError,        // the server answered with a status of 400 or more
    DataProcessingError,  // the response could not be taken in: too large, undecodable image
    Aborted,              // Abort() or a reset of the request system
};

const char* WebRequestResultName(WebRequestResult result);

class WebRequest : public std::enable_shared_from_this<WebRequest> {
    struct Private {};

  public:
    using Callback = std::function<void(WebRequest&)>;
    using Header = std::pair<std::string, std::string>;

    // A response body that grows past this is cut off with DataProcessingError; bytes handed
    // out by TakeReceivedBytes() no longer count, so progressive readers can fetch any size.
    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{256} * 1024 * 1024;
    static constexpr std::size_t kMaxHeaderBytes = std::size_t{1} * 1024 * 1024;
    static constexpr long kMaxRedirects = 10;

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Head(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, WebForm form);
    static std::shared_ptr<WebRequest> PostBytes(std::string url, std::vector<std::uint8_t> bytes,
                                                 std::string contentType);
    // A GET whose body is decoded (PNG or JPEG) on completion; see GetImage().
    static std::shared_ptr<WebRequest> GetTexture(std::string url);

    WebRequest(Private, std::string method, std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // --- Set-up, before Send() -----------------------------------------------------------
    // Replaces an earlier value of the same header (names compare without case). Refuses,
    // with a warning, names that are not HTTP tokens and values holding CR, LF or NUL, so that
    // no caller can smuggle extra header lines into the request.
    bool SetRequestHeader(std::string_view name, std::string_view value);
    std::string GetRequestHeader(std::string_view name) const;
    // Whole-transfer time limit in seconds; 0 (the default) means none.
    void SetTimeout(double seconds) { timeoutSeconds_ = seconds > 0 ? seconds : 0; }
    double Timeout() const { return timeoutSeconds_; }
    void SetMaxBodyBytes(std::size_t limit) { maxBodyBytes_ = limit; }
    // Called once, inside a later WebRequestSystem::Update(), when the request has finished
    // (also after Abort()). The callback is dropped after its call.
    void SetCompletionCallback(Callback callback) { callback_ = std::move(callback); }

    // Starts the transfer and returns at once; a second Send() is refused with a warning.
    void Send();
    // Stops the transfer now: IsDone() becomes true with Result() Aborted and the bytes
    // received so far stay readable; the completion callback follows in the next Update().
    void Abort();

    // --- State ---------------------------------------------------------------------------
    const std::string& Url() const { return url_; }
    const std::string& Method() const { return method_; }
    bool IsSent() const { return sent_; }
    bool IsDone() const { return done_; }
    WebRequestResult Result() const { return result_; }
    bool Succeeded() const { return result_ == WebRequestResult::Success; }
    long ResponseCode() const { return responseCode_; }
    // Empty on success and while in progress; see WebErrors.h for the wording.
    const std::string& Error() const { return error_; }

    // Body bytes received so far, including any already taken; readable every frame.
    std::uint64_t DownloadedBytes() const { return downloadedBytes_; }
    std::uint64_t UploadedBytes() const { return uploadedBytes_; }
    // 0..1 while the length is known, 0 when it is not, 1 once finished successfully.
    float DownloadProgress() const;
    float UploadProgress() const;

    // The final response's headers in arrival order (after redirects, only the last answer's).
    const std::vector<Header>& ResponseHeaders() const { return responseHeaders_; }
    // Case-insensitive; repeated headers are joined with ", "; "" when absent.
    std::string GetResponseHeader(std::string_view name) const;
    bool HasResponseHeader(std::string_view name) const;
    const std::string& StatusLine() const { return statusLine_; }

    // The body received and not yet taken.
    const std::vector<std::uint8_t>& Body() const { return body_; }
    std::string Text() const { return std::string(body_.begin(), body_.end()); }
    // Hands over the bytes received since the last call and forgets them, so a downloader can
    // append each frame's bytes to a file; works while in progress and after completion.
    std::vector<std::uint8_t> TakeReceivedBytes();

    // GetTexture requests: the decoded picture after success, else null.
    const Image* GetImage() const { return image_ ? &*image_ : nullptr; }

    // Percent-encodes text for use in a URL query (every byte outside A-Z a-z 0-9 - . _ ~).
    static std::string EscapeUrl(std::string_view text);

  private:
    friend class WebRequestSystem;
    struct Transfer;  // the curl handles, alive from Send() until the transfer ends

    static std::shared_ptr<WebRequest> Make(std::string method, std::string url);
    bool BuildTransfer();
    void* EasyHandle() const;  // the CURL handle while the transfer exists
    void OnTransferDone(int curlCode);
    void FinishAborted();
    void ReleaseTransfer();
    void Deliver();

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int OnProgress(void* user, std::int64_t dlTotal, std::int64_t dlNow,
                          std::int64_t ulTotal, std::int64_t ulNow);

    std::string method_;
    std::string url_;
    std::vector<Header> requestHeaders_;
    double timeoutSeconds_ = 0;
    std::size_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    Callback callback_;

    // Request bodies.
    std::optional<WebForm> form_;
    std::vector<std::uint8_t> postBytes_;
    bool hasPostBytes_ = false;
    bool decodeImage_ = false;

    bool sent_ = false;
    bool done_ = false;
    bool delivered_ = false;
    WebRequestResult result_ = WebRequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    std::string statusLine_;
    std::vector<Header> responseHeaders_;
    std::size_t headerBytes_ = 0;
    bool bodyTooLarge_ = false;
    bool headersTooLarge_ = false;
    std::vector<std::uint8_t> body_;
    std::uint64_t downloadedBytes_ = 0;
    std::uint64_t uploadedBytes_ = 0;
    std::int64_t downloadTotal_ = 0;
    std::int64_t uploadTotal_ = 0;
    std::optional<Image> image_;
    std::unique_ptr<Transfer> transfer_;
};

}  // namespace corvanta::platform::engine
