// Runs queued download and extract requests on a background worker and reports their notices.
// The worker only sorts requests: downloads are carried out by the web layer on the frame loop,
// and every notice reaches the callback and the facade on the main thread, in OnUpdate.
// Registered as "ThreadManager".
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/Manager.h"
#include "core/NotiData.h"

namespace corvanta {

// A request for the worker. "UpdateDownload" takes [URL, target file]; "UpdateExtract" takes
// anything and extracts nothing.
struct ThreadEvent {
    std::string Key;
    std::vector<std::string> evParams;
};

// One progress report of a download; the total is -1 while unknown.
struct DownloadProgress {
    std::int64_t bytesReceived = 0;
    std::int64_t totalBytesToReceive = -1;
    int progressPercentage = 0;
};

class ThreadManager : public Manager {
    CORVANTA_COMPONENT(ThreadManager, Manager)
  public:
    using SyncEvent = std::function<void(const NotiData&)>;

    ThreadManager();
    ~ThreadManager() override;

    // Starts the worker.
    void OnStart() override;
    // Main side: starts the downloads the worker handed over, moves their bytes to disk,
    // reports progress, and delivers the worker's notices.
    void OnUpdate() override;
    // Stops the worker (without waiting for queued events) and abandons running downloads.
    void OnDestroy() override;

    // Main thread. Queues `ev` for the worker; `func` becomes the callback for every notice
    // delivered from now on (an empty one clears it).
    void AddEvent(ThreadEvent ev, SyncEvent func);

    // Main thread: calls the callback (when set), then sends the notice's name and parameter
    // through the facade.
    void OnSyncEvent(const NotiData& data);

    // One progress report of the download into `file`: "UpdateProgress" with the speed text,
    // and "UpdateDownload" with the file when the report says 100 percent and the byte counts
    // agree. Answers whether the download counted as complete.
    bool OnDownloadProgress(const std::string& file, double elapsedSeconds,
                            const DownloadProgress& progress);

    // Whole kilobytes per second written as "<n>.00 kb/s"; no elapsed time gives 0.
    static std::string SpeedText(std::int64_t bytesReceived, double elapsedSeconds);

    // The target of the download started last ("" before the first).
    const std::string& currDownFile() const { return m_CurrDownFile; }
    bool IsWorkerRunning() const { return m_Thread.joinable(); }
    std::size_t ActiveDownloads() const;
    // Events queued and not yet taken by a worker (all instances share the queue).
    static std::size_t PendingEvents();

    // Asks the worker to stop and waits for it; queued events stay for a later worker.
    void StopWorker();

  private:
    struct Download;
    struct DownloadJob {
        std::string url;
        std::string file;
        std::chrono::steady_clock::time_point started;
    };

    void WorkerLoop(std::stop_token stop);
    // Worker side, called with the queue lock held.
    void OnDownloadFile(const ThreadEvent& ev);
    void OnExtractFile(const ThreadEvent& ev);
    // Any thread: queues a notice for the main thread.
    void PostNotice(NotiData data);
    void StartDownloads();
    // Answers whether the download has finished (successfully or not).
    bool Advance(Download& download);
    void Deliver(const NotiData& data);

    // The queue every instance shares. Never destroyed, so that a worker still waiting when the
    // process ends does not wait on a lock that is being torn down.
    struct SharedQueue {
        std::mutex m_lockObject;
        std::condition_variable_any m_EventAdded;
        std::deque<ThreadEvent> events;
    };
    static SharedQueue& Shared();

    std::jthread m_Thread;
    SyncEvent func;  // main thread only
    std::string m_CurrDownFile;

    // Worker -> main.
    std::mutex m_MainLock;
    std::vector<DownloadJob> m_NewDownloads;
    std::vector<NotiData> m_Notices;
    // Main thread only.
    std::vector<std::unique_ptr<Download>> m_Downloads;
};

}  // namespace corvanta
