// Network pictures and picture uploads of the resource manager: one download per image key, one
// shared texture per key in memory, PNG copies in the persistent "/head" cache folder.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Application.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebForm.h"
#include "platform/engine/web/WebRequest.h"
#include "platform/lua/Lua.h"
#include "resources/ResourceManager.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
namespace eng = platform::engine;
using eng::Log;
using eng::Texture2D;
using eng::WebRequest;

// Every part between '/', empty ones included, as the cache naming counts them.
std::vector<std::string> SplitSlash(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('/', start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// A folder or file name taken from an address must stay one plain name inside the cache
// folder: a query such as "?v=/../../x" must not steer the write elsewhere.
bool IsPlainName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// The cache path of an address, or "" when it has none.
std::string CachePath(const std::string& url, std::string* folderPath = nullptr) {
    std::string folder, file;
    if (!ResourceManager::UrlToFileName(url, folder, file)) return {};
    const std::string head = ResourceManager::headFilePath();
    if (folder.size() > 1) {
        if (folderPath) *folderPath = head + "/" + folder;
        return head + "/" + folder + "/" + file;
    }
    if (folderPath) *folderPath = head;
    return head + "/" + file;
}

// "file://" and the path with every byte outside the unreserved set and '/' escaped, so a '#',
// '%' or blank in a cached name cannot change what is read.
std::string FileUrl(const std::string& path) {
    std::string url = "file://";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('/', start);
        url +=
            WebRequest::EscapeUrl(path.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return url;
        url += '/';
        start = end + 1;
    }
}

// The local clock in 100-nanosecond ticks, strictly rising from call to call so every use has
// its own place in the least-recently-used order.
std::int64_t NowTicks() {
    static std::int64_t last = 0;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
            now)
            .count();
    last = std::max(ticks, last + 1);
    return last;
}

std::shared_ptr<Texture2D> TextureOf(const WebRequest& request, const std::string& name) {
    const eng::Image* image = request.GetImage();
    if (!image) return nullptr;
    auto texture = std::make_shared<Texture2D>(*image);
    texture->SetName(name);
    return texture;
}

// Runs one caller's callback; a failing script callback is logged and the others still run.
template <class F>
void Guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Error(std::string("ResourceManager: ") + what + " callback failed: " + e.what());
    }
}

}  // namespace

std::string ResourceManager::headFilePath() {
    return eng::Application::PersistentDataPath() + "/head";
}

std::string ResourceManager::UrlToABName(const std::string& url) {
    const std::string cut = url.substr(0, url.find('?'));
    const std::vector<std::string> parts = SplitSlash(cut);
    if (parts.size() < 2) return cut;
    return parts[parts.size() - 2] + "_" + parts.back();
}

bool ResourceManager::UrlToFileName(const std::string& url, std::string& folderName,
                                    std::string& fileName) {
    folderName.clear();
    fileName.clear();
    const std::size_t mark = url.find('?');
    if (mark != std::string::npos) {
        const std::string base = url.substr(0, mark);
        const std::size_t next = url.find('?', mark + 1);
        const std::string query =
            url.substr(mark + 1, next == std::string::npos ? std::string::npos : next - mark - 1);
        const std::vector<std::string> parts = SplitSlash(base);
        if (parts.size() < 2) return false;
        const std::string& p = parts[parts.size() - 2];
        const std::string& f = parts.back();
        if (f.size() > 4) {
            folderName = p + "_" + f.substr(0, f.size() - 4);
            fileName = query + f.substr(f.size() - 4);
        } else {
            fileName = p + "_" + f;
        }
    } else {
        const std::vector<std::string> parts = SplitSlash(url);
        if (parts.size() < 2) return false;
        fileName = parts[parts.size() - 2] + "_" + parts.back();
    }
    if (fileName.size() < 2 || !IsPlainName(fileName) ||
        (folderName.size() > 1 && !IsPlainName(folderName))) {
        folderName.clear();
        fileName.clear();
        return false;
    }
    return true;
}

void ResourceManager::LoadAssetFromNet(const std::string& url, NetImageCallback sharpFunc,
                                       platform::lua::LuaFunction luaFunc) {
    std::string readUrl = url;
    const std::string key = UrlToABName(url);
    if (!m_netImages.count(key)) {
        const std::string cached = CachePath(url);
        std::error_code ec;
        if (!cached.empty() && fs::is_regular_file(cached, ec)) readUrl = FileUrl(cached);
    }
    RequestNetImage(key, url, readUrl, std::move(sharpFunc), std::move(luaFunc));
}

void ResourceManager::LoadAssetFromLocalAndSave(const std::string& url, const std::string& local,
                                                NetImageCallback sharpFunc,
                                                platform::lua::LuaFunction luaFunc) {
    RequestNetImage(UrlToABName(url), url, local, std::move(sharpFunc), std::move(luaFunc));
}

void ResourceManager::RequestNetImage(const std::string& key, const std::string& url,
                                      const std::string& readUrl, NetImageCallback sharpFunc,
                                      platform::lua::LuaFunction luaFunc) {
    if (auto it = m_netImages.find(key); it != m_netImages.end()) {
        it->second.useTime = NowTicks();
        const auto texture = it->second.spriteObj;
        if (sharpFunc) sharpFunc(texture, url);
        if (luaFunc) luaFunc.Call(texture, url);
        return;
    }
    auto [list, created] = m_LoadNetRequests.try_emplace(key);
    list->second.push_back({std::move(luaFunc), std::move(sharpFunc), url});
    if (!created) return;
    try {
        eng::Engine::Current().StartTask(LoadNetImageTask(key, readUrl), this);
    } catch (...) {
        // Nothing started: withdraw the request so a later one can try again.
        m_LoadNetRequests.erase(key);
    }
}

eng::Task ResourceManager::LoadNetImageTask(std::string key, std::string readUrl) {
    auto request = WebRequest::GetTexture(readUrl);
    request->Send();
    co_await eng::WaitFor{*request};
    if (!request->Error().empty()) {
        // Nobody is told, as with any failed picture; the waiting list goes so that the next
        // request for the picture starts a new download instead of waiting for this one.
        Log::Warning("ResourceManager: net image " + readUrl + " failed: " + request->Error());
        m_LoadNetRequests.erase(key);
        co_return;
    }
    auto waiting = m_LoadNetRequests.find(key);
    if (waiting == m_LoadNetRequests.end()) co_return;
    std::shared_ptr<Texture2D> texture = TextureOf(*request, key);
    if (!texture) {
        Log::Warning("ResourceManager: net image " + readUrl + " is not a picture");
        m_LoadNetRequests.erase(waiting);
        co_return;
    }
    m_netImages[key] = NetImage{texture, NowTicks(), key};
    // The list leaves the table before the callbacks run: a callback that asks again finds the
    // picture in memory, or (after clearing it) starts a fresh download.
    std::vector<LoadNetAssetRequest> requests = std::move(waiting->second);
    m_LoadNetRequests.erase(waiting);
    for (LoadNetAssetRequest& r : requests) {
        if (r.sharpFunc) Guarded("net image", [&] { r.sharpFunc(texture, r.url); });
        r.sharpFunc = nullptr;
        if (r.luaFunc) Guarded("net image", [&] { r.luaFunc.Call(texture); });
        r.luaFunc.Reset();
    }
    if (readUrl.rfind("http", 0) == 0) saveToLocalFile(readUrl, texture, true);
}

void ResourceManager::saveToLocalFile(const std::string& url,
                                      const std::shared_ptr<Texture2D>& texture, bool deleteOld) {
    if (!texture || texture->IsDestroyed()) return;
    std::string folder;
    const std::string path = CachePath(url, &folder);
    if (path.empty()) return;
    const std::vector<std::uint8_t> png = texture->EncodeToPNG();
    if (png.empty()) return;
    std::error_code ec;
    // A versioned picture has a folder of its own: older versions in it go.
    if (deleteOld && folder != headFilePath()) fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    // Written beside the target and moved over it, so a reader never sees half a picture.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        if (!out) {
            Log::Warning("ResourceManager: cannot write " + path);
            out.close();
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        Log::Warning("ResourceManager: cannot write " + path + ": " + ec.message());
        fs::remove(temp, ec);
    }
}

void ResourceManager::LoadAssetFromLocal(const std::string& url, NetImageCallback callback) {
    eng::Engine::Current().StartTask(LoadLocalImageTask(url, std::move(callback)), this);
}

eng::Task ResourceManager::LoadLocalImageTask(std::string url, NetImageCallback callback) {
    auto request = WebRequest::GetTexture(url);
    request->Send();
    co_await eng::WaitFor{*request};
    if (!request->Error().empty()) co_return;
    if (auto texture = TextureOf(*request, UrlToABName(url)); texture && callback)
        callback(texture, url);
}

void ResourceManager::ClearNetHeadData() {
    for (auto& [key, image] : m_netImages)
        if (image.spriteObj) image.spriteObj->Release();
    m_netImages.clear();
}

void ResourceManager::ClearNetHeadDataByUrl(const std::string& url) {
    auto it = m_netImages.find(UrlToABName(url));
    if (it == m_netImages.end()) return;
    if (it->second.spriteObj) it->second.spriteObj->Release();
    m_netImages.erase(it);
}

void ResourceManager::ClearNetHeadDataByNum() {
    if (static_cast<int>(m_netImages.size()) <= _maxNetImage) return;
    std::vector<const NetImage*> byUse;
    for (const auto& [key, image] : m_netImages) byUse.push_back(&image);
    std::stable_sort(byUse.begin(), byUse.end(),
                     [](const NetImage* a, const NetImage* b) { return a->useTime < b->useTime; });
    std::vector<std::string> drop;
    for (std::size_t i = 0; i < byUse.size() / 2; ++i) drop.push_back(byUse[i]->abName);
    for (const std::string& key : drop) {
        auto it = m_netImages.find(key);
        if (it->second.spriteObj) it->second.spriteObj->Release();
        m_netImages.erase(it);
    }
}

void ResourceManager::SetMaxNetImage(int n) {
    if (n > 9) _maxNetImage = n;
}

void ResourceManager::UpLoadImageToServer(std::shared_ptr<Texture2D> texture,
                                          const std::string& url,
                                          std::optional<std::map<std::string, std::string>> fields,
                                          UploadCallback callback) {
    if (!texture || texture->IsDestroyed()) {
        if (callback) callback("", 2);
        return;
    }
    if (texture->Width() > kMaxUploadSide || texture->Height() > kMaxUploadSide) {
        if (callback) callback("", 3);
        return;
    }
    eng::Engine::Current().StartTask(
        UploadImageTask(std::move(texture), url, std::move(fields), std::move(callback)), this);
}

eng::Task ResourceManager::UploadImageTask(std::shared_ptr<Texture2D> texture, std::string url,
                                           std::optional<std::map<std::string, std::string>> fields,
                                           UploadCallback callback) {
    eng::WebForm form;
    form.AddBinaryData("imageData", texture->EncodeToPNG());
    if (fields)
        for (const auto& [name, value] : *fields) form.AddField(name, value);
    auto request = WebRequest::Post(url, std::move(form));
    request->Send();
    co_await eng::WaitFor{*request};
    if (!request->Error().empty()) {
        Log::Error(request->Error());
        if (callback) callback("", 0);
        co_return;
    }
    if (callback) callback(request->Text(), 1);
}

}  // namespace corvanta
