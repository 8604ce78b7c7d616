// Downloads an asset bundle over HTTP and opens it. A download with a cache key (URL and
// version, or bundle name and content hash) keeps the body in the persistent data folder's
// bundle cache, so an unchanged bundle is fetched once; later downloads open the cached copy.
// Like every web request it advances on the frame loop and completes on a later frame.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/web/WebRequest.h"

namespace corvanta::platform::engine {

class AssetBundle;

class WebBundleDownload : public std::enable_shared_from_this<WebBundleDownload> {
    struct Private {};

  public:
    // Persistent data folder + "/BundleCache".
    static std::string CacheFolder();

    // Starts at once; the result is there on a later frame. With a key, a cached copy is opened
    // instead of downloading, and a fresh download is stored under the key.
    static std::shared_ptr<WebBundleDownload> Start(std::string url,
                                                    std::optional<std::string> cacheKey);
    // Cached by (url, version).
    static std::shared_ptr<WebBundleDownload> StartVersioned(std::string url,
                                                             std::uint32_t version);
    // Cached by (bundle name, content hash); an empty hash does not cache.
    static std::shared_ptr<WebBundleDownload> StartHashed(std::string url,
                                                          const std::string& bundleName,
                                                          const std::string& hash);

    WebBundleDownload(Private, std::string url, std::optional<std::string> cacheKey);

    const std::string& Url() const { return url_; }
    bool IsDone() const { return done_; }
    // The opened bundle, null on failure.
    const std::shared_ptr<AssetBundle>& Bundle() const { return bundle_; }
    // Below HTTP (connect, resolve, time-out, broken transfer) or an HTTP status of 400 or more.
    bool IsNetworkError() const { return result_ == WebRequestResult::ConnectionError; }
    bool IsHttpError() const { return result_ == WebRequestResult::ProtocolError; }
    WebRequestResult Result() const { return result_; }
    long ResponseCode() const { return responseCode_; }
    // The web layer's error text, or why the body is not a bundle; empty on success.
    const std::string& Error() const { return error_; }
    bool FromCache() const { return fromCache_; }
    // The request in flight; null when served from the cache.
    const std::shared_ptr<WebRequest>& Request() const { return request_; }

  private:
    void Begin();
    void Download();
    void OnResponse(WebRequest& request);
    bool OpenFile(const std::string& path);
    void Finish(WebRequestResult result, std::string error);

    std::string url_;
    std::optional<std::string> cacheKey_;
    std::shared_ptr<WebRequest> request_;
    std::shared_ptr<AssetBundle> bundle_;
    WebRequestResult result_ = WebRequestResult::InProgress;
    long responseCode_ = 0;
    std::string error_;
    bool done_ = false;
    bool fromCache_ = false;
};

}  // namespace corvanta::platform::engine
