// One HTTP request sent over plain TCP on a background thread of its own; the
// owner keeps running its loop and polls the result. The request is sent
// exactly as the caller built it; the response body is collected in memory
// (at most HttpResponseParser::MAX_CONTENT_BYTES).
//
// Every change of result is written to a demo being recorded, and during
// playback the result comes from the demo instead of the network (see
// TransferDemoHook), so a replayed run sees the same outcome without
// connecting.
//
// Threads: the worker writes the content and then publishes the final result
// before clearing `inProgress`; the owner reads the content only once the
// transfer is no longer in progress. Reset, StartRequest and the destructor
// wait for the worker before reusing or freeing anything it touches.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace Kesto {

class TransferDemoHook;

/// How a transfer stands or ended.
enum TransferResult : int {
    TRANSFER_DONE = 0,            // the response arrived completely, or the peer closed
    TRANSFER_IDLE = 1,            // nothing started
    TRANSFER_PENDING = 2,         // in progress
    TRANSFER_NOT_FOUND = 3,       // status 404
    TRANSFER_BAD_STATUS = 4,      // a status other than 200 and 404, or the body passed the cap
    TRANSFER_ABORTED = 5,         // the owner aborted
    TRANSFER_SOCKET_ERROR = 6,    // no socket, or waiting on it failed
    TRANSFER_HOST_NOT_FOUND = 7,  // the host name did not resolve
    TRANSFER_CONNECT_FAILED = 8,  // no connection could be made
    TRANSFER_SEND_FAILED = 9,     // sending the request failed
};

/// One HTTP request sent over plain TCP on a background thread of its own;
/// the owner keeps running its loop and polls the result. The request is
/// sent exactly as the caller built it; the response body is collected in
/// memory (at most HttpResponseParser::MAX_CONTENT_BYTES). Every change of
/// result is written to a demo being recorded, and during playback the
/// result comes from the demo instead of the network.
class HTTPTransfer {
public:
    /// The parts of an address as StartRequest reads it: "[protocol://]host[:port][/path]".
    struct UrlParts {
        /// The text before "://"; empty without one.
        std::string protocol;
        /// The host name or address.
        std::string host;
        /// 0 when the text after ':' is not a port number.
        int port = 80;  // 0 when the text after ':' is not a port number
        /// From the first '/' on; "/" without one.
        std::string path = "/";
    };
    /// Splits `url`; nothing is checked beyond the port.
    static UrlParts ParseUrl(std::string_view url);

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    /// Sends `request` (the exact bytes, headers included) to the host and
    /// port named by `url` and returns at once. A transfer still running is
    /// aborted and waited for first. During demo playback nothing is sent.
    void StartRequest(const std::string& url, const std::string& request);
    /// Aborts a running transfer and waits for it, then returns to TRANSFER_IDLE
    /// under a new request number.
    void Reset();
    /// Asks a running transfer to stop without waiting; it ends with
    /// TRANSFER_ABORTED within one socket wait (100 ms).
    void Abort();
    /// The owner's poll, once per frame or timer tick: exchanges status changes
    /// with a demo being recorded or played back.
    void PollStatus();
    /// Polls every 20 ms until the transfer has ended. During demo playback,
    /// where no worker runs, it polls once and returns.
    void WaitForCompletion();

    /// A TransferResult.
    int GetResult() const { return result.load(std::memory_order_acquire); }
    /// The transfer runs (its result may still change).
    bool IsInProgress() const { return inProgress.load(std::memory_order_acquire); }
    /// The worker thread has not ended yet.
    bool IsWorkerAlive() const { return workerAlive.load(std::memory_order_acquire); }
    /// The response body; read it only when the transfer is not in progress.
    const std::string& GetContent() const { return content; }
    /// Counts the requests of the process; demo records name transfers by it.
    int GetRequestNumber() const { return requestNumber; }
    /// The address of the last StartRequest(), and its parts.
    ///@{
    const std::string& GetUrl() const { return url; }
    const std::string& GetProtocol() const { return protocol; }
    const std::string& GetHost() const { return host; }
    int GetPort() const { return port; }
    const std::string& GetPath() const { return path; }
    ///@}

    /// The demo recorder and player every transfer reports to (null: none).
    /// Set by the application; read on the owner's thread.
    static void SetDemoHook(TransferDemoHook* hook);
    /// Request numbers start again from 0, as in a fresh process; for a run
    /// that replays a demo from its start.
    static void RestartRequestNumbers();

private:
    enum class WaitOutcome { Ready, Failed };

    /// Ends a running worker: aborts it, waits for it and joins its thread.
    void StopWorker();
    void Run();
    /// The worker's steps; the result code, or TRANSFER_PENDING when it simply ended.
    int Transfer();
    int Connect(int& socketOut);
    int Exchange(int socket);
    /// Waits until the socket is ready in a requested direction or a stop is
    /// requested (then Ready as well: the next step finds out). Failed sets
    /// stopRequested.
    WaitOutcome WaitForSocket(int socket, bool readable, bool writable);

    int requestNumber;
    std::string request;
    std::string url;
    std::string protocol;
    std::string host;
    int port = 80;
    std::string path;
    std::string content;
    std::atomic<bool> inProgress{false};
    std::atomic<bool> workerAlive{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> aborted{false};
    std::atomic<int> result{TRANSFER_IDLE};
    int lastResult = TRANSFER_IDLE;
    std::thread worker;
};

}  // namespace Kesto
