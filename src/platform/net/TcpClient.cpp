/*
 * Runs the connects, reads and writes of one TCP connection at a time on an Asio context served by
 * a single thread. The public methods post their work to that thread, where Impl checks its state,
 * starts the asynchronous operation with an optional timer, and reports through the handler. Since
 * that one thread runs Impl's methods and completions in turn, just the connected flag and the
 * close counter need the mutex. Close requests, broken streams and connect or send time-outs meet
 * in CloseInternal, which resets the state so that a new connect can start.
 */
#include "platform/net/TcpClient.h"

#include <asio.hpp>

#include <deque>
#include <mutex>
#include <utility>

namespace corvanta::platform::net {
namespace {

using asio::ip::tcp;

TcpError MakeError(TcpErrorKind kind, std::error_code code, std::string message) {
    return TcpError{kind, code, std::move(message)};
}

TcpError AbortedError() {
    return MakeError(TcpErrorKind::Aborted, asio::error::operation_aborted,
                     "operation aborted: the connection was closed");
}

TcpError TimedOutError(const std::string& what, std::chrono::milliseconds after) {
    return MakeError(TcpErrorKind::TimedOut, std::make_error_code(std::errc::timed_out),
                     what + " timed out after " + std::to_string(after.count()) + " ms");
}

// Sorts a system error into the kinds callers branch on and keeps the code itself in the result.
// Codes not listed here, such as a connection reset, stay Other.
TcpError FromAsio(const asio::error_code& ec, const std::string& what) {
    TcpErrorKind kind = TcpErrorKind::Other;
    std::string text = ec.message();
    if (ec == asio::error::operation_aborted) {
        kind = TcpErrorKind::Aborted;
    } else if (ec == asio::error::eof) {
        kind = TcpErrorKind::ClosedByPeer;
        text = "the peer closed the connection";
    } else if (ec == asio::error::connection_refused) {
        kind = TcpErrorKind::Refused;
    } else if (ec == asio::error::timed_out) {
        kind = TcpErrorKind::TimedOut;
    } else if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again ||
               ec == asio::error::no_data || ec == asio::error::no_recovery ||
               ec == asio::error::service_not_found) {
        kind = TcpErrorKind::HostNotFound;
    } else if (ec == asio::error::not_connected) {
        kind = TcpErrorKind::NotConnected;
    }
    return MakeError(kind, ec, what + ": " + text);
}

}  // namespace

// Everything below runs on the completion thread, except the few members guarded by `mutex`.
// Each Close bumps `generation`; a completion that belongs to an older generation reports
// Aborted and leaves the current state alone, so a late completion of a closed connection can
// never disturb the next one.
struct TcpClient::Impl {
    explicit Impl(TcpClientOptions o)
        : options(o),
          work(asio::make_work_guard(io)),
          resolver(io),
          socket(io),
          connectTimer(io),
          readTimer(io),
          writeTimer(io) {}

    struct PendingWrite {
        std::vector<std::uint8_t> bytes;
        WriteHandler handler;
        bool timedOut = false;
    };

    // One connect answers exactly once, whichever of completion, time-out or Close comes first.
    struct ConnectAttempt {
        ConnectHandler handler;
        bool done = false;
        // done is set before the handler runs, so a nested call does nothing. The move to a local
        // frees the handler's captures when it returns, though a slow name lookup may still hold
        // the attempt.
        void Complete(const TcpError& error) {
            if (done) return;
            done = true;
            ConnectHandler h = std::move(handler);
            h(error);
        }
    };

    enum class State { Idle, Connecting, Connected };

    void StartConnect(std::string host, int port, ConnectHandler handler);
    void ConnectTo(std::uint64_t gen, std::vector<tcp::endpoint> endpoints,
                   std::shared_ptr<ConnectAttempt> attempt);
    void FinishConnect(std::uint64_t gen, const asio::error_code& ec,
                       const std::shared_ptr<ConnectAttempt>& attempt);
    void StartRead(std::span<std::uint8_t> buffer, ReadHandler handler);
    void QueueWrite(std::vector<std::uint8_t> bytes, WriteHandler handler);
    void StartNextWrite();
    void CloseInternal();

    TcpClientOptions options;
    // Declared before the guard, resolver, socket and timers because they are built on it and must
    // be destroyed first.
    asio::io_context io{1};
    // Keeps io.run() from returning while no operation is pending; the destructor resets it to let
    // the thread end.
    asio::executor_work_guard<asio::io_context::executor_type> work;
    tcp::resolver resolver;
    tcp::socket socket;
    asio::steady_timer connectTimer;
    asio::steady_timer readTimer;
    asio::steady_timer writeTimer;
    asio::cancellation_signal readCancel;

    // Shared with the callers' threads: Close() must make IsConnected() false at once, and a
    // connect that completes after a Close() was asked for must not come back to life.
    std::mutex mutex;
    bool connected = false;
    std::uint64_t closeRequests = 0;

    // The closeRequests value that the last CloseInternal saw. The two differ while a Close() has
    // been counted but not yet carried out.
    std::uint64_t closesSeen = 0;
    State state = State::Idle;
    std::uint64_t generation = 0;
    std::string peer;
    bool readPending = false;
    bool readTimedOut = false;
    std::uint64_t readSeq = 0;
    bool writing = false;
    std::uint64_t writeSeq = 0;
    std::deque<PendingWrite> writes;  // not yet started; the one in flight is held by its op
};

void TcpClient::Impl::StartConnect(std::string host, int port, ConnectHandler handler) {
    const std::string target = host + ":" + std::to_string(port);
    if (state != State::Idle) {
        handler(MakeError(TcpErrorKind::Busy, asio::error::already_started,
                          "connect to " + target + ": already connecting or connected"));
        return;
    }
    // Checked before the cast to unsigned short below, which would turn 70000 into 4464.
    if (port < 1 || port > 65535) {
        handler(MakeError(TcpErrorKind::Other, std::make_error_code(std::errc::invalid_argument),
                          "connect to " + target + ": invalid port"));
        return;
    }
    state = State::Connecting;
    const std::uint64_t gen = generation;
    peer = target;
    auto attempt = std::make_shared<ConnectAttempt>();
    attempt->handler = std::move(handler);

    if (options.connectTimeout.count() > 0) {
        connectTimer.expires_after(options.connectTimeout);
        connectTimer.async_wait([this, gen, attempt](const asio::error_code& ec) {
            // ec is set when the timer was cancelled. The other two tests catch a timer that had
            // already expired, with its callback queued, when the attempt was closed or answered.
            if (ec || gen != generation || attempt->done) return;
            // Report at once: a name lookup cannot be interrupted, and its late completion
            // (like the aborted connect) finds the attempt already answered.
            CloseInternal();
            attempt->Complete(TimedOutError("connect to " + peer, options.connectTimeout));
        });
    }

    asio::error_code parseError;
    const asio::ip::address address = asio::ip::make_address(host, parseError);
    if (!parseError) {
        ConnectTo(gen, {tcp::endpoint(address, static_cast<unsigned short>(port))}, attempt);
        return;
    }
    resolver.async_resolve(host, std::to_string(port),
                           [this, gen, attempt](const asio::error_code& ec,
                                                const tcp::resolver::results_type& results) {
                               if (ec || gen != generation) {
                                   FinishConnect(gen, ec, attempt);
                                   return;
                               }
                               std::vector<tcp::endpoint> endpoints;
                               for (const auto& entry : results) {
                                   endpoints.push_back(entry.endpoint());
                               }
                               ConnectTo(gen, std::move(endpoints), attempt);
                           });
}

void TcpClient::Impl::ConnectTo(std::uint64_t gen, std::vector<tcp::endpoint> endpoints,
                                std::shared_ptr<ConnectAttempt> attempt) {
    asio::async_connect(socket, std::move(endpoints),
                        [this, gen, attempt](const asio::error_code& ec, const tcp::endpoint&) {
                            FinishConnect(gen, ec, attempt);
                        });
}

void TcpClient::Impl::FinishConnect(std::uint64_t gen, const asio::error_code& ec,
                                    const std::shared_ptr<ConnectAttempt>& attempt) {
    // Tested before anything is touched: after a close, connectTimer, socket and state may already
    // serve a newer connect. Complete does nothing if the time-out has already answered.
    if (gen != generation || attempt->done) {
        attempt->Complete(AbortedError());
        return;
    }
    connectTimer.cancel();
    if (ec) {
        asio::error_code ignored;
        socket.close(ignored);
        state = State::Idle;
        attempt->Complete(FromAsio(ec, "connect to " + peer));
        return;
    }
    bool closing = false;
    {
        // Comparing the counters and setting connected under one lock leaves no gap for Close():
        // it either counted earlier and is seen here, or comes later and clears the flag itself.
        // With closeRequests at 3 and closesSeen at 2, a close is still queued and connected stays
        // false.
        std::lock_guard<std::mutex> lock(mutex);
        closing = closeRequests != closesSeen;
        connected = !closing;
    }
    if (closing) {
        // A Close() from another thread is on its way; this connection is already over.
        CloseInternal();
        attempt->Complete(AbortedError());
        return;
    }
    state = State::Connected;
    asio::error_code ignored;
    socket.set_option(tcp::no_delay(options.noDelay), ignored);
    attempt->Complete(TcpError{});
}

// Refusals call the handler directly, which is still outside the caller's AsyncRead because this
// runs from a posted task.
void TcpClient::Impl::StartRead(std::span<std::uint8_t> buffer, ReadHandler handler) {
    if (state != State::Connected) {
        handler(MakeError(TcpErrorKind::NotConnected, asio::error::not_connected,
                          "read: not connected"),
                0);
        return;
    }
    if (readPending) {
        handler(MakeError(TcpErrorKind::Busy, asio::error::in_progress,
                          "read from " + peer + ": a read is already pending"),
                0);
        return;
    }
    if (buffer.empty()) {
        handler(MakeError(TcpErrorKind::Other, std::make_error_code(std::errc::invalid_argument),
                          "read from " + peer + ": empty buffer"),
                0);
        return;
    }
    readPending = true;
    readTimedOut = false;
    const std::uint64_t gen = generation;
    const std::uint64_t seq = ++readSeq;

    if (options.receiveTimeout.count() > 0) {
        readTimer.expires_after(options.receiveTimeout);
        readTimer.async_wait([this, gen, seq](const asio::error_code& ec) {
            // A callback already queued when its read completed can no longer be cancelled. If it
            // belongs to read 7 and read 8 has begun, the sequence numbers differ; if no new read
            // has begun, readPending is false.
            if (ec || gen != generation || seq != readSeq || !readPending) return;
            // Cancel only this read: a write in flight on the same socket must go on.
            readTimedOut = true;
            readCancel.emit(asio::cancellation_type::total);
        });
    }

    socket.async_read_some(
        asio::buffer(buffer.data(), buffer.size()),
        asio::bind_cancellation_slot(
            readCancel.slot(),
            [this, gen, handler = std::move(handler)](const asio::error_code& ec, std::size_t n) {
                if (gen != generation) {
                    handler(AbortedError(), 0);
                    return;
                }
                readPending = false;
                readTimer.cancel();
                // Data wins over the time-out: bytes that arrive just as the timer fires are
                // delivered even though readTimedOut is set.
                if (!ec) {
                    handler(TcpError{}, n);
                    return;
                }
                // A cancelled read ends with operation_aborted, and the flag marks it as the
                // timer's doing. This branch leaves the connection open, so another read may
                // follow.
                if (ec == asio::error::operation_aborted && readTimedOut) {
                    handler(TimedOutError("receive from " + peer, options.receiveTimeout), 0);
                    return;
                }
                // The stream has ended or broken; nothing more can be read or written.
                TcpError error = FromAsio(ec, "read from " + peer);
                CloseInternal();
                handler(error, 0);
            }));
}

void TcpClient::Impl::QueueWrite(std::vector<std::uint8_t> bytes, WriteHandler handler) {
    if (state != State::Connected) {
        if (handler) {
            handler(MakeError(TcpErrorKind::NotConnected, asio::error::not_connected,
                              "write: not connected"),
                    0);
        }
        return;
    }
    // One write is in flight at a time. With A, B and C queued in turn, A starts here, and B and C
    // wait in the deque until the completion before them calls StartNextWrite.
    writes.push_back(PendingWrite{std::move(bytes), std::move(handler)});
    if (!writing) StartNextWrite();
}

void TcpClient::Impl::StartNextWrite() {
    if (writes.empty()) {
        writing = false;
        return;
    }
    writing = true;
    // async_write does not copy the bytes, so the buffer must outlive the operation; the
    // completion handler's share of w sees to that. The timer shares w too, to mark it as timed
    // out.
    auto w = std::make_shared<PendingWrite>(std::move(writes.front()));
    writes.pop_front();
    const std::uint64_t gen = generation;
    const std::uint64_t seq = ++writeSeq;

    if (options.sendTimeout.count() > 0) {
        writeTimer.expires_after(options.sendTimeout);
        writeTimer.async_wait([this, gen, seq, w](const asio::error_code& ec) {
            if (ec || gen != generation || seq != writeSeq) return;
            // Part of the buffer may have gone out, so the stream can no longer be framed:
            // the connection ends here.
            w->timedOut = true;
            CloseInternal();
        });
    }

    asio::async_write(socket, asio::buffer(w->bytes),
                      [this, gen, w](const asio::error_code& ec, std::size_t n) {
                          const auto report = [&](const TcpError& error) {
                              if (w->handler) w->handler(error, n);
                          };
                          // Tested before the generation, because the timer's CloseInternal has
                          // already bumped it and the write would otherwise be reported as
                          // Aborted.
                          if (w->timedOut) {
                              report(TimedOutError("send to " + peer, options.sendTimeout));
                              return;
                          }
                          if (gen != generation) {
                              report(AbortedError());
                              return;
                          }
                          writeTimer.cancel();
                          if (ec) {
                              TcpError error = FromAsio(ec, "write to " + peer);
                              CloseInternal();
                              report(error);
                              return;
                          }
                          // The next write starts before this one is reported, so a handler that
                          // throws cannot stall the queue.
                          StartNextWrite();
                          report(TcpError{});
                      });
}

// Ends the current connection or connect attempt and leaves Impl ready for the next. Cancelled
// operations do not complete in here: their callbacks run later and find the generation changed.
void TcpClient::Impl::CloseInternal() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closesSeen = closeRequests;
        connected = false;
    }
    ++generation;
    state = State::Idle;
    asio::error_code ignored;
    resolver.cancel();
    connectTimer.cancel();
    readTimer.cancel();
    writeTimer.cancel();
    socket.close(ignored);
    // Late completions return before they would clear these flags, so they are reset here. A stale
    // readPending would make the next connection's reads fail with Busy, and a stale writing would
    // leave its writes queued for ever.
    readPending = false;
    writing = false;
    // Writes that never started complete here; the one in flight completes through its op.
    std::deque<PendingWrite> queued;
    queued.swap(writes);
    for (PendingWrite& w : queued) {
        if (w.handler) {
            // Posted rather than called, so that no caller's handler runs in the middle of a
            // close.
            asio::post(io, [handler = std::move(w.handler)] { handler(AbortedError(), 0); });
        }
    }
}

TcpClient::TcpClient(TcpClientOptions options)
    : options_(options), impl_(std::make_shared<Impl>(options)) {
    // The thread shares ownership of the state, so that a client destroyed from inside one of
    // its own handlers leaves the thread something valid to finish on.
    thread_ = std::thread([impl = impl_] {
        for (;;) {
            try {
                // An exception from a handler leaves run() without stopping the context, so the
                // loop can call run() again with no restart. A normal return means that the guard
                // is gone and no work is left.
                impl->io.run();
                return;
            } catch (...) {
                // A handler threw. The client has nowhere to report it; keep serving the
                // other operations rather than taking the process down.
            }
        }
    });
    // Kept apart from thread_, whose own id becomes empty once the thread is detached.
    threadId_ = thread_.get_id();
}

// Close() queues the aborts first; dropping the guard then lets run() return once the remaining
// handlers have run. The completion thread cannot join itself, so there it is detached. A name
// lookup under way can hold up the join.
TcpClient::~TcpClient() {
    Close();
    impl_->work.reset();
    if (IsCompletionThread()) {
        thread_.detach();
    } else {
        thread_.join();
    }
}

void TcpClient::AsyncConnect(std::string host, int port, ConnectHandler handler) {
    // A raw pointer is enough: the thread's shared_ptr keeps Impl alive for as long as run() can
    // execute this task.
    asio::post(impl_->io, [impl = impl_.get(), host = std::move(host), port,
                           h = std::move(handler)]() mutable {
        impl->StartConnect(std::move(host), port, std::move(h));
    });
}

void TcpClient::AsyncRead(std::span<std::uint8_t> buffer, ReadHandler handler) {
    asio::post(impl_->io, [impl = impl_.get(), buffer, h = std::move(handler)]() mutable {
        impl->StartRead(buffer, std::move(h));
    });
}

void TcpClient::AsyncWrite(std::vector<std::uint8_t> bytes, WriteHandler handler) {
    asio::post(impl_->io,
               [impl = impl_.get(), bytes = std::move(bytes), h = std::move(handler)]() mutable {
                   impl->QueueWrite(std::move(bytes), std::move(h));
               });
}

// The flag and counter change at once under the lock, so IsConnected() turns false and a connect
// about to finish sees the request. The teardown itself runs on the completion thread, which alone
// touches the socket and timers.
void TcpClient::Close() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->closeRequests;
        impl_->connected = false;
    }
    // Inline when already on the completion thread (a handler closing its own client).
    asio::dispatch(impl_->io, [impl = impl_.get()] { impl->CloseInternal(); });
}

// Reads the locked flag and not state, which belongs to the completion thread.
bool TcpClient::IsConnected() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->connected;
}

}  // namespace corvanta::platform::net
