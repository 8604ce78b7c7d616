#include "platform/engine/web/WebRequestSystem.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebRequest.h"

namespace corvanta::platform::engine {

struct WebRequestSystem::State {
    CURLM* multi = nullptr;
    std::thread::id owner = std::this_thread::get_id();
    // The system keeps every request in flight alive, so that a caller may drop its handle
    // and still get the callback.
    std::unordered_map<CURL*, std::shared_ptr<WebRequest>> active;
    std::vector<std::shared_ptr<WebRequest>> deliveries;
    // Requests whose transfer could not even be set up; they fail in the next Update().
    std::vector<std::shared_ptr<WebRequest>> failedStarts;

    State() {
        static std::once_flag curlInit;
        std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
    }

    ~State() {
        for (auto& [easy, request] : active) {
            curl_multi_remove_handle(multi, easy);
            request->callback_ = nullptr;
            request->FinishAborted();
            request->delivered_ = true;
        }
        active.clear();
        for (auto& request : failedStarts) {
            request->callback_ = nullptr;
            if (!request->done_) request->FinishAborted();
        }
        failedStarts.clear();
        for (auto& request : deliveries) request->callback_ = nullptr;
        deliveries.clear();
        if (multi) curl_multi_cleanup(multi);
    }

    bool OnOwnerThread() const {
        if (std::this_thread::get_id() == owner) return true;
        Log::Error("WebRequestSystem used off the thread that runs the frame loop");
        return false;
    }
};

// The transfers in use: the current engine's, or (with no engine) a process-wide set made on
// first use. That one is deliberately never destroyed: the TLS library that curl uses registers
// its own exit clean-up after we start, runs before any static destructor of ours, and closing
// connections after it is unsafe. An engine's set goes with the engine, before exit.
WebRequestSystem::State*& WebRequestSystem::StatePointer() {
    static State* state = nullptr;
    return state;
}

WebRequestSystem::State& WebRequestSystem::GetState() {
    State*& state = StatePointer();
    if (!state) state = new State();
    return *state;
}

WebRequestPump::WebRequestPump() : state_(std::make_unique<WebRequestSystem::State>()) {
    WebRequestSystem::State*& current = WebRequestSystem::StatePointer();
    outer_ = current;
    current = state_.get();
}

WebRequestPump::~WebRequestPump() {
    WebRequestSystem::State*& current = WebRequestSystem::StatePointer();
    if (current == state_.get()) current = outer_;
    state_.reset();
}

void WebRequestSystem::Start(const std::shared_ptr<WebRequest>& request) {
    State& s = GetState();
    if (!s.OnOwnerThread()) return;
    CURL* easy = nullptr;
    if (request->BuildTransfer()) easy = static_cast<CURL*>(request->EasyHandle());
    if (!easy || !s.multi || curl_multi_add_handle(s.multi, easy) != CURLM_OK) {
        // Reported like any other failed transfer, on the next Update().
        s.failedStarts.push_back(request);
        return;
    }
    s.active.emplace(easy, request);
}

void WebRequestSystem::Stop(WebRequest& request) {
    State* state = StatePointer();
    CURL* easy = static_cast<CURL*>(request.EasyHandle());
    if (!state || !easy) return;
    auto it = state->active.find(easy);
    if (it == state->active.end()) return;
    curl_multi_remove_handle(state->multi, easy);
    state->active.erase(it);
}

void WebRequestSystem::QueueDelivery(const std::shared_ptr<WebRequest>& request) {
    GetState().deliveries.push_back(request);
}

void WebRequestSystem::Update() {
    State* state = StatePointer();
    if (!state || !state->OnOwnerThread()) return;
    State& s = *state;
    std::vector<std::shared_ptr<WebRequest>> failed;
    failed.swap(s.failedStarts);
    for (auto& request : failed) {
        if (request->done_) continue;  // aborted meanwhile; its delivery is queued already
        request->OnTransferDone(CURLE_FAILED_INIT);
        s.deliveries.push_back(std::move(request));
    }
    if (!s.active.empty()) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(s.multi, &running);
        if (mc != CURLM_OK)
            Log::Error(std::string("curl_multi_perform: ") + curl_multi_strerror(mc));
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = s.active.find(easy);
            if (it == s.active.end()) continue;
            std::shared_ptr<WebRequest> request = std::move(it->second);
            s.active.erase(it);
            curl_multi_remove_handle(s.multi, easy);
            request->OnTransferDone(code);
            s.deliveries.push_back(std::move(request));
        }
    }
    // Callbacks may send, abort or drop requests; they see a consistent system because the
    // batch to deliver is taken out first. Anything queued by them waits for the next Update.
    std::vector<std::shared_ptr<WebRequest>> batch;
    batch.swap(s.deliveries);
    for (auto& request : batch) request->Deliver();
}

bool WebRequestSystem::RunUntilDone(const std::shared_ptr<WebRequest>& request,
                                    double timeoutSeconds) {
    if (!request) return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    for (;;) {
        Update();
        if (request->delivered_) return true;
        if (!request->IsSent() && !request->IsDone()) {
            Log::Warning("WebRequestSystem::RunUntilDone: the request was never sent");
            return false;
        }
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        WaitForSockets(static_cast<int>(std::clamp<long long>(left.count(), 1, 10)));
    }
}

void WebRequestSystem::WaitForSockets(int milliseconds) {
    State* state = StatePointer();
    if (state && state->multi && !state->active.empty()) {
        curl_multi_poll(state->multi, nullptr, 0, milliseconds, nullptr);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

std::size_t WebRequestSystem::ActiveCount() {
    State* state = StatePointer();
    return state ? state->active.size() : 0;
}

}  // namespace corvanta::platform::engine
