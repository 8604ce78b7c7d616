/*
 * Fetches an asset bundle from the disk cache or over HTTP, opens it and records the outcome. The
 * Start functions build a shared object and call Begin, which either queues the opening of a
 * cached copy or sends a request; a copy that does not open falls back to the request. Both paths
 * report through Finish. The queued call and the request callback hold only weak pointers, so the
 * caller must keep the returned pointer until the download is done.
 */
#include "platform/engine/web/WebBundleDownload.h"

#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AsyncOperation.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebCache.h"

namespace corvanta::platform::engine {
namespace {

// Runs a function in the frame after it was queued, like every other asynchronous operation.
class DeferredCall final : public AsyncOperation {
  public:
    explicit DeferredCall(std::function<void()> fn) : fn_(std::move(fn)) {}

  protected:
    void Execute() override { fn_(); }

  private:
    std::function<void()> fn_;
};

}  // namespace

std::string WebBundleDownload::CacheFolder() {
    return Application::PersistentDataPath() + "/BundleCache";
}

WebBundleDownload::WebBundleDownload(Private, std::string url, std::optional<std::string> cacheKey)
    : url_(std::move(url)), cacheKey_(std::move(cacheKey)) {}

std::shared_ptr<WebBundleDownload> WebBundleDownload::Start(std::string url,
                                                            std::optional<std::string> cacheKey) {
    // Begin runs after make_shared has finished because weak_from_this gives an empty pointer
    // until a shared_ptr owns the object, so the constructor could not do this work.
    auto d = std::make_shared<WebBundleDownload>(Private{}, std::move(url), std::move(cacheKey));
    d->Begin();
    return d;
}

std::shared_ptr<WebBundleDownload> WebBundleDownload::StartVersioned(std::string url,
                                                                     std::uint32_t version) {
    // The key is built in its own statement because the next line moves url away.
    std::string key = WebCache::KeyForVersion(url, version);
    return Start(std::move(url), std::move(key));
}

std::shared_ptr<WebBundleDownload> WebBundleDownload::StartHashed(std::string url,
                                                                  const std::string& bundleName,
                                                                  const std::string& hash) {
    // Without a hash a changed bundle could not be told from an old one, so no key is passed and
    // the body is neither looked up nor stored.
    if (hash.empty()) return Start(std::move(url), std::nullopt);
    return Start(std::move(url), WebCache::KeyForHash(bundleName, hash));
}

void WebBundleDownload::Begin() {
    if (cacheKey_) {
        WebCache cache(CacheFolder());
        if (cache.Contains(*cacheKey_)) {
            // Opened on the next frame, so a cache hit answers as late as a download would.
            std::weak_ptr<WebBundleDownload> weak = weak_from_this();
            AsyncOperationQueue::Enqueue(std::make_shared<DeferredCall>([weak] {
                auto self = weak.lock();
                if (!self) return;
                // The cache object in Begin is gone by the time this runs, so a new one is made
                // for the same folder.
                WebCache cache(CacheFolder());
                if (self->OpenFile(cache.PathFor(*self->cacheKey_).string())) {
                    self->fromCache_ = true;
                    self->Finish(WebRequestResult::Success, {});
                    return;
                }
                // A damaged copy is dropped and fetched again.
                Log::Warning("Cached bundle of " + self->url_ + " is damaged (" + self->error_ +
                             "); downloading it again");
                cache.Remove(*self->cacheKey_);
                // OpenFile left its reason in error_; clearing it keeps Error() empty while the
                // new request is under way.
                self->error_.clear();
                self->Download();
            }));
            return;
        }
    }
    Download();
}

void WebBundleDownload::Download() {
    request_ = WebRequest::Get(url_);
    std::weak_ptr<WebBundleDownload> weak = weak_from_this();
    // This object owns the request, and the request holds the callback, so capturing a shared
    // pointer here would form a cycle. The callback is set before Send so that it is in place for
    // the response.
    request_->SetCompletionCallback([weak](WebRequest& r) {
        if (auto self = weak.lock()) self->OnResponse(r);
    });
    request_->Send();
}

void WebBundleDownload::OnResponse(WebRequest& request) {
    responseCode_ = request.ResponseCode();
    if (!request.Succeeded()) {
        Finish(request.Result(), request.Error());
        return;
    }
    if (cacheKey_) {
        WebCache cache(CacheFolder());
        // The body is stored first and then opened from its file, so a fresh download and a later
        // cache hit go through the same loading path.
        if (cache.Store(*cacheKey_, request.Body())) {
            if (OpenFile(cache.PathFor(*cacheKey_).string())) {
                Finish(WebRequestResult::Success, {});
            } else {
                cache.Remove(*cacheKey_);  // never keep a body that is not a bundle
                Finish(WebRequestResult::DataProcessingError, error_);
            }
            return;
        }
        // A failed store does not fail the download: control goes on to open the body from memory,
        // as it does without a key.
        Log::Warning("Cannot store the bundle of " + url_ + " in " + CacheFolder());
    }
    std::string error;
    bundle_ = AssetBundle::LoadFromMemory(request.Body(), &error);
    if (bundle_) {
        Finish(WebRequestResult::Success, {});
    } else {
        Finish(WebRequestResult::DataProcessingError, error);
    }
}

bool WebBundleDownload::OpenFile(const std::string& path) {
    // On failure bundle_ becomes null and error_ holds the loader's reason, which the callers log
    // or hand to Finish.
    bundle_ = AssetBundle::LoadFromFile(path, &error_);
    return bundle_ != nullptr;
}

// The error comes by value, so passing error_ itself is fine: it is copied before the member is
// assigned. done_ is set last, once result and error are in place.
void WebBundleDownload::Finish(WebRequestResult result, std::string error) {
    result_ = result;
    error_ = std::move(error);
    done_ = true;
}

}  // namespace corvanta::platform::engine
