#include "resources/Zipper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/net/ZipArchive.h"

namespace corvanta {
namespace {

namespace fs = std::filesystem;
using platform::net::ZipArchive;
using platform::net::ZipEntryInfo;

std::string ErrnoText(int code) {
    return std::error_code(code, std::generic_category()).message();
}

// Whether `path` (resolved through the links that exist on disk today) lies in `root`, which
// is already canonical. Guards against folders inside the target that are links elsewhere.
bool StaysInside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p) {
        if (p == real.end() || *r != *p) return false;
    }
    return true;
}

// Why an entry may not be extracted below the target, or nothing when it may.
std::optional<std::string> RefusalReason(const ZipEntryInfo& entry) {
    if (entry.isSymlink)
        return "refused archive entry '" + entry.name + "': symbolic links are not extracted";
    if (auto problem = ZipArchive::EntryNameProblem(entry.name))
        return "refused archive entry '" + entry.name + "': " + *problem;
    return std::nullopt;
}

// A file descriptor closed when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::string& error,
              const fs::path& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot write file '" + path.string() + "': " + ErrnoText(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies one file entry to `path`, replacing any file there. The folder must exist already.
// A file left half-written by a failure is removed: it would only pass for good data.
bool ExtractFile(ZipArchive& archive, const ZipEntryInfo& entry, const fs::path& path,
                 std::string& error) {
    Fd out;
    // O_NOFOLLOW: a link planted at the target name must not redirect the write.
    out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        error = "cannot create file '" + path.string() + "': " + ErrnoText(errno);
        return false;
    }
    std::string writeError;
    const bool ok = archive.StreamEntry(
        entry.index, Zipper::kCopyBufferSize,
        [&](std::span<const std::uint8_t> piece) {
            return WriteAll(out.fd, piece.data(), piece.size(), writeError, path);
        },
        error);
    bool closed = true;
    if (::close(out.fd) != 0 && ok) {
        error = "cannot write file '" + path.string() + "': " + ErrnoText(errno);
        closed = false;
    }
    out.fd = -1;
    if (ok && closed) return true;
    if (!writeError.empty()) error = writeError;
    std::error_code ec;
    fs::remove(path, ec);
    return false;
}

}  // namespace

bool ZipperAsyncOperation::IsCompleted() const {
    return !_innerAsyncResult || _innerAsyncResult->load(std::memory_order_acquire);
}

void ZipperAsyncOperation::EndInvode() {
    if (_aop.valid()) _aop.wait();
}

Zipper::Zipper(std::string zipFile, std::string outDir)
    : _zipFile(std::move(zipFile)), _outDir(std::move(outDir)), state_(std::make_shared<State>()) {}

float Zipper::progress() const {
    return state_->_progress.load(std::memory_order_acquire);
}

bool Zipper::isDone() const {
    return state_->_isDone.load(std::memory_order_acquire);
}

bool Zipper::isError() const {
    return state_->_isError.load(std::memory_order_acquire);
}

std::string Zipper::error() const {
    std::lock_guard<std::mutex> lock(state_->errorMutex);
    return state_->_error;
}

void Zipper::Fail(State& state, const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(state.errorMutex);
        state._error = message;
    }
    state._isError.store(true, std::memory_order_release);
}

ZipperAsyncOperation Zipper::UnZipFile() {
    auto completed = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::promise<void>>();
    ZipperAsyncOperation operation;
    operation._aop = finished->get_future().share();
    operation._innerAsyncResult = completed;

    auto work = [state = state_, zipFile = _zipFile, outDir = _outDir, completed, finished] {
        Run(*state, zipFile, outDir);
        completed->store(true, std::memory_order_release);
        finished->set_value();
    };
    try {
        std::thread(work).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: report it the way any other failure is reported.
        Fail(*state_, std::string("cannot start the extraction thread: ") + e.what());
        state_->_progress.store(1.0f, std::memory_order_release);
        state_->_isDone.store(true, std::memory_order_release);
        completed->store(true, std::memory_order_release);
        finished->set_value();
    }
    return operation;
}

void Zipper::ExecuteUnZip(const std::string& zipFile, const std::string& outDir) {
    Run(*state_, zipFile, outDir);
}

namespace {

// Creates the target folder and finds its real path (through links), against which every
// entry's folder is checked.
bool PrepareFolder(const std::string& outDir, fs::path& realRoot, std::string& error) {
    std::error_code ec;
    fs::create_directories(fs::path(outDir), ec);
    if (ec) {
        error = "cannot create folder '" + outDir + "': " + ec.message();
        return false;
    }
    realRoot = fs::weakly_canonical(fs::path(outDir), ec);
    if (ec) {
        error = "cannot resolve folder '" + outDir + "': " + ec.message();
        return false;
    }
    return true;
}

// Writes the entries of an open archive below the prepared folder, in archive order, telling
// the fraction of entries started. A hostile archive is refused as a whole before anything is
// written.
bool ExtractInto(ZipArchive& archive, const std::string& outDir, const fs::path& realRoot,
                 const std::function<void(float)>& progress, std::string& error) {
    for (const ZipEntryInfo& entry : archive.Entries()) {
        if (auto reason = RefusalReason(entry)) {
            error = *reason;
            return false;
        }
    }
    const fs::path root(outDir);
    const std::size_t count = archive.EntryCount();
    std::error_code ec;
    for (std::size_t i = 0; i < count; ++i) {
        const ZipEntryInfo& entry = archive.Entries()[i];
        if (progress) progress(static_cast<float>(static_cast<double>(i + 1) / count));
        const fs::path path = *ZipArchive::ResolveEntryPath(root, entry.name);
        const fs::path checked = entry.isDirectory ? path : path.parent_path();
        if (!StaysInside(realRoot, checked)) {
            error = "refused archive entry '" + entry.name +
                    "': its folder leads outside the target folder";
            return false;
        }
        if (entry.isDirectory) {
            fs::create_directories(path, ec);
            if (ec) {
                error = "cannot create folder '" + path.string() + "': " + ec.message();
                return false;
            }
        } else if (!ExtractFile(archive, entry, path, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool Zipper::ExtractMemory(std::vector<std::uint8_t> archiveBytes, const std::string& outDir,
                           std::string& error) {
    try {
        fs::path realRoot;
        ZipArchive archive;
        return PrepareFolder(outDir, realRoot, error) &&
               archive.OpenMemory(std::move(archiveBytes), error) &&
               ExtractInto(archive, outDir, realRoot, nullptr, error);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

void Zipper::Run(State& state, const std::string& zipFile, const std::string& outDir) {
    try {
        ZipArchive archive;
        std::string error;
        fs::path realRoot;
        bool ok = PrepareFolder(outDir, realRoot, error) && archive.OpenFile(zipFile, error);
        if (ok) {
            state._progress.store(0.0f, std::memory_order_release);
            ok = ExtractInto(
                archive, outDir, realRoot,
                [&](float p) { state._progress.store(p, std::memory_order_release); }, error);
        }
        if (!ok) Fail(state, error);
        archive.Close();
    } catch (const std::exception& e) {
        Fail(state, e.what());
    }
    // The archive goes in every case: a failed extraction needs a fresh download anyway.
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(zipFile, ec);
    if (fs::exists(status) && !fs::remove(zipFile, ec) && ec)
        Fail(state, "cannot delete archive '" + zipFile + "': " + ec.message());
    // Completion last: a reader that sees isDone sees the final progress and error.
    state._progress.store(1.0f, std::memory_order_release);
    state._isDone.store(true, std::memory_order_release);
}

}  // namespace corvanta
