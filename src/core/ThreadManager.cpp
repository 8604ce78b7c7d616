/*
 * Carries a request from AddEvent through the shared queue to a worker, which turns it into a
 * download job or a notice in one of two lists guarded by m_MainLock. OnUpdate empties both lists
 * on the main thread: it delivers the notices, starts the new jobs, then gives each running
 * download one Advance step. Bytes collect in a partial file that is renamed to the target before
 * completion is announced. The worker takes m_MainLock while holding the queue lock, so code that
 * holds m_MainLock must not go on to take the queue lock.
 */
#include "core/ThreadManager.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/Facade.h"
#include "core/NotiConst.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/web/WebRequest.h"

namespace corvanta {
namespace eng = platform::engine;
namespace fs = std::filesystem;

namespace {

// Bytes go to this file next to the target and replace the target only once the transfer has
// succeeded, so a failed download never leaves a truncated file under the real name.
constexpr const char* kPartialSuffix = ".download";

// Gives -1 unless the whole header is a non-negative decimal number that fits 64 bits: "1024"
// gives 1024, while "", "12 kB" and "-5" give -1. Advance asks again as long as the total is
// negative, so the header may turn up late.
std::int64_t ContentLength(const eng::WebRequest& request) {
    const std::string text = request.GetResponseHeader("Content-Length");
    std::int64_t length = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc() || end != text.data() + text.size() || length < 0) return -1;
    return length;
}

// Rounds down, so 999 of 1000 bytes is 99 percent. An unknown (-1) or zero total gives 0 instead
// of dividing by it.
int Percent(std::int64_t received, std::int64_t total) {
    return total > 0 ? static_cast<int>(received * 100 / total) : 0;
}

}  // namespace

struct ThreadManager::Download {
    DownloadJob job;
    std::string partial;
    std::ofstream out;
    std::shared_ptr<eng::WebRequest> request;
    std::int64_t received = 0;
    std::int64_t total = -1;

    // Counts from the moment the worker took the request, so the wait for the next OnUpdate is
    // included in the speed.
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started)
            .count();
    }
    // Closes the stream before removing the partial file, since some platforms refuse to delete an
    // open file. The error_code overload keeps a failed removal from throwing, which matters
    // because the destructor comes through here.
    void Discard() {
        if (request && !request->IsDone()) request->Abort();
        out.close();
        std::error_code ec;
        fs::remove(partial, ec);
    }
};

ThreadManager::SharedQueue& ThreadManager::Shared() {
    static SharedQueue* queue = new SharedQueue;
    return *queue;
}

ThreadManager::ThreadManager() = default;

// Covers an instance whose OnDestroy did not run; after OnDestroy there is no worker to stop and
// no download to discard.
ThreadManager::~ThreadManager() {
    StopWorker();
    for (auto& d : m_Downloads) d->Discard();
}

void ThreadManager::OnStart() {
    // Without this check a second OnStart would assign over a live jthread, which first stops and
    // joins the running worker.
    if (!m_Thread.joinable())
        m_Thread = std::jthread([this](std::stop_token stop) { WorkerLoop(std::move(stop)); });
}

void ThreadManager::OnDestroy() {
    StopWorker();
    for (auto& d : m_Downloads) d->Discard();
    m_Downloads.clear();
}

// Must not be called from the worker, which cannot join itself. An event already being handled is
// finished before join returns; a second call finds nothing joinable and returns.
void ThreadManager::StopWorker() {
    if (!m_Thread.joinable()) return;
    m_Thread.request_stop();  // wakes the wait below
    m_Thread.join();
    m_Thread = std::jthread();
}

std::size_t ThreadManager::PendingEvents() {
    SharedQueue& q = Shared();
    std::lock_guard lock(q.m_lockObject);
    return q.events.size();
}

std::size_t ThreadManager::ActiveDownloads() const {
    return m_Downloads.size();
}

void ThreadManager::AddEvent(ThreadEvent ev, SyncEvent callback) {
    func = std::move(callback);
    SharedQueue& q = Shared();
    {
        std::lock_guard lock(q.m_lockObject);
        q.events.push_back(std::move(ev));
    }
    // Workers of several instances may be waiting on this queue; one that finds it empty again
    // goes back to waiting.
    q.m_EventAdded.notify_all();
}

void ThreadManager::WorkerLoop(std::stop_token stop) {
    SharedQueue& q = Shared();
    std::unique_lock lock(q.m_lockObject);
    for (;;) {
        q.m_EventAdded.wait(lock, stop, [&q] { return !q.events.empty(); });
        // Tested before the queue is touched, so a stop wins even when wait returned because an
        // event was there, and that event stays queued.
        if (stop.stop_requested()) return;
        ThreadEvent ev = std::move(q.events.front());
        q.events.pop_front();
        // Handlers only hand work over, so holding the lock through them is cheap.
        try {
            // An event with any other key has already left the queue and is dropped silently.
            if (ev.Key == NotiConst::UPDATE_EXTRACT) {
                OnExtractFile(ev);
            } else if (ev.Key == NotiConst::UPDATE_DOWNLOAD) {
                OnDownloadFile(ev);
            }
        } catch (const std::exception& e) {
            // An exception that escaped the thread function would terminate the process.
            eng::Log::Error(std::string("ThreadManager: ") + e.what());
        }
    }
}

void ThreadManager::OnExtractFile(const ThreadEvent& ev) {
    eng::Log::Warning("Thread evParams: >>" + std::to_string(ev.evParams.size()));
    // Uses the same notice name as a finished download, but names no file.
    PostNotice(NotiData(NotiConst::UPDATE_DOWNLOAD));
}

void ThreadManager::OnDownloadFile(const ThreadEvent& ev) {
    // Parameters after the second are ignored. A refused request is only logged; no notice tells
    // the callback about it.
    if (ev.evParams.size() < 2 || ev.evParams[0].empty() || ev.evParams[1].empty()) {
        eng::Log::Error("ThreadManager: a download needs a URL and a target file");
        return;
    }
    std::lock_guard lock(m_MainLock);
    m_NewDownloads.push_back({ev.evParams[0], ev.evParams[1], std::chrono::steady_clock::now()});
}

void ThreadManager::PostNotice(NotiData data) {
    std::lock_guard lock(m_MainLock);
    m_Notices.push_back(std::move(data));
}

void ThreadManager::OnUpdate() {
    std::vector<NotiData> notices;
    {
        std::lock_guard lock(m_MainLock);
        // Swapping keeps the lock short and lets callbacks run without it. A notice the worker
        // posts during delivery waits for the next OnUpdate.
        notices.swap(m_Notices);
    }
    for (const NotiData& n : notices) Deliver(n);
    StartDownloads();
    // Erasing shifts the next download into slot i, so i moves on only when the current one stays.
    for (std::size_t i = 0; i < m_Downloads.size();) {
        if (Advance(*m_Downloads[i])) {
            m_Downloads.erase(m_Downloads.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void ThreadManager::StartDownloads() {
    std::vector<DownloadJob> jobs;
    {
        std::lock_guard lock(m_MainLock);
        jobs.swap(m_NewDownloads);
    }
    for (DownloadJob& job : jobs) {
        auto d = std::make_unique<Download>();
        d->partial = job.file + kPartialSuffix;
        std::error_code ec;
        const fs::path parent = fs::path(job.file).parent_path();
        // The error is not looked at here: if the directory is missing, the open below fails and
        // reports it.
        if (!parent.empty()) fs::create_directories(parent, ec);
        d->out.open(d->partial, std::ios::binary | std::ios::trunc);
        if (!d->out) {
            eng::Log::Error("ThreadManager: cannot write " + d->partial);
            continue;
        }
        // The file and the URL have to be read before `job` is moved into the download.
        m_CurrDownFile = job.file;
        d->request = eng::WebRequest::Get(job.url);
        d->job = std::move(job);
        d->request->Send();
        m_Downloads.push_back(std::move(d));
    }
}

bool ThreadManager::Advance(Download& d) {
    // Taken and written before the done test, so bytes still waiting when a transfer ends reach
    // the file before it is closed.
    const std::vector<std::uint8_t> bytes = d.request->TakeReceivedBytes();
    if (!bytes.empty()) {
        d.out.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
        d.received += static_cast<std::int64_t>(bytes.size());
    }
    if (d.total < 0) d.total = ContentLength(*d.request);

    if (!d.request->IsDone()) {
        // A report that would say "complete" waits for the end of the transfer, when the file
        // is in place.
        const bool wouldComplete = d.total >= 0 && d.received >= d.total;
        if (!bytes.empty() && !wouldComplete)
            OnDownloadProgress(d.job.file, d.Elapsed(),
                               {d.received, d.total, Percent(d.received, d.total)});
        return false;
    }

    // Closing flushes the buffered bytes and can fail itself, so the stream is tested only
    // afterwards; an earlier failed write still shows then.
    d.out.close();
    if (!d.out || !d.request->Succeeded()) {
        const std::string why = !d.request->Succeeded() ? d.request->Error() : "write failed";
        eng::Log::Error("ThreadManager: download of " + d.job.url + " failed: " + why);
        d.Discard();
        return true;
    }
    std::error_code ec;
    // Has to come before the final report, whose listeners may open the target as soon as they
    // hear of it.
    fs::rename(d.partial, d.job.file, ec);
    if (ec) {
        eng::Log::Error("ThreadManager: cannot move the download to " + d.job.file + ": " +
                        ec.message());
        d.Discard();
        return true;
    }
    // Without a length header the finished body is the whole file.
    const std::int64_t total = d.total >= 0 ? d.total : d.received;
    // An empty body counts as complete: a total of 0 gives 100 here, where Percent would give 0.
    const int percent = total > 0 ? Percent(d.received, total) : 100;
    if (!OnDownloadProgress(d.job.file, d.Elapsed(), {d.received, total, percent}))
        eng::Log::Warning("ThreadManager: " + d.job.url + " gave " + std::to_string(d.received) +
                          " of " + std::to_string(total) + " bytes");
    return true;
}

// 307200 bytes in 2 seconds are 300 KB over 2, giving "150.00 kb/s". The fraction is cut off and
// the ".00" is fixed text.
std::string ThreadManager::SpeedText(std::int64_t bytesReceived, double elapsedSeconds) {
    double speed = 0;
    if (elapsedSeconds > 0) speed = static_cast<double>(bytesReceived) / 1024.0 / elapsedSeconds;
    if (!std::isfinite(speed) || speed < 0) speed = 0;
    // A tiny elapsed time can push the speed beyond the 64-bit range, where the cast below would
    // be undefined.
    speed = std::min(speed, static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2));
    return std::to_string(static_cast<std::int64_t>(speed)) + ".00 kb/s";
}

bool ThreadManager::OnDownloadProgress(const std::string& file, double elapsedSeconds,
                                       const DownloadProgress& p) {
    Deliver(NotiData(NotiConst::UPDATE_PROGRESS, SpeedText(p.bytesReceived, elapsedSeconds)));
    // The percentage alone is not enough, because it rounds down: 1005 of 1000 bytes also gives
    // 100, and only the byte counts tell them apart.
    const bool complete = p.progressPercentage == 100 && p.bytesReceived == p.totalBytesToReceive;
    if (complete) Deliver(NotiData(NotiConst::UPDATE_DOWNLOAD, file));
    return complete;
}

void ThreadManager::Deliver(const NotiData& data) {
    // A failing script callback must not hold back the notices behind it.
    try {
        OnSyncEvent(data);
    } catch (const std::exception& e) {
        eng::Log::Error("ThreadManager: notice " + data.evName + " failed: " + e.what());
    }
}

void ThreadManager::OnSyncEvent(const NotiData& data) {
    if (func) {
        SyncEvent callback = func;  // the callback may replace itself
        callback(data);
    }
    if (Facade* f = facade()) f->SendMessageCommand(data.evName, data.evParam);
}

}  // namespace corvanta
