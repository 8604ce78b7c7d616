// Unpacks one zip archive into a folder on a background thread while the scripts poll its
// progress, completion and error; the archive file is deleted afterwards, whatever happened.
// Entries that would land outside the target folder are refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvanta {

// The handle of a running extraction: the background call and its completion state.
class ZipperAsyncOperation {
  public:
    ZipperAsyncOperation() = default;

    // Whether the background call has returned (true for an empty handle).
    bool IsCompleted() const;
    // Waits until the background call has returned.
    void EndInvode();

  private:
    friend class Zipper;
    std::shared_future<void> _aop;
    std::shared_ptr<const std::atomic<bool>> _innerAsyncResult;
};

class Zipper {
  public:
    // Size of the buffer through which each file entry is copied to disk.
    static constexpr std::size_t kCopyBufferSize = 4096;

    Zipper(std::string zipFile, std::string outDir);
    Zipper(const Zipper&) = delete;
    Zipper& operator=(const Zipper&) = delete;

    // Starts ExecuteUnZip(zipFile, outDir) on a worker thread and answers at once. The worker
    // keeps what it writes alive, so the Zipper may go before the extraction ends.
    ZipperAsyncOperation UnZipFile();
    // The extraction itself, on the calling thread; the results land in the fields below.
    void ExecuteUnZip(const std::string& zipFile, const std::string& outDir);
    // The same extraction from an archive held in memory, with no archive file to delete and
    // no fields to publish; false with `error` when it fails (what was written stays).
    static bool ExtractMemory(std::vector<std::uint8_t> archiveBytes, const std::string& outDir,
                              std::string& error);

    // Safe to read from any thread at any moment. Once isDone() is true, progress() is 1 and
    // isError()/error() hold their final values.
    float progress() const;
    bool isDone() const;
    bool isError() const;
    std::string error() const;

    const std::string& zipFile() const { return _zipFile; }
    const std::string& outDir() const { return _outDir; }

  private:
    // What the worker writes and the main thread reads; shared so the worker never outlives it.
    struct State {
        std::atomic<float> _progress{0.0f};
        std::atomic<bool> _isDone{false};
        std::atomic<bool> _isError{false};
        mutable std::mutex errorMutex;
        std::string _error;
    };
    static void Run(State& state, const std::string& zipFile, const std::string& outDir);
    static void Fail(State& state, const std::string& message);

    std::string _zipFile;
    std::string _outDir;
    std::shared_ptr<State> state_;
};

}  // namespace corvanta
