// The HTTP transfer: address parsing, the worker thread on non-blocking POSIX
// sockets, and the exchange of results with demos.
#include "net/HTTPTransfer.h"

#include "platform/Threads.h"
#include "net/HttpResponseParser.h"
#include "net/TransferDemoHook.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>

namespace Kesto {

namespace {

// Shared by all transfers. Demo records are matched by request number, so playback must construct,
// reset and start transfers in the same order as the recording did.
std::atomic<int> nextRequestNumber{0};
// One hook for all transfers, not owned; null means that results are neither recorded nor played
// back.
std::atomic<TransferDemoHook*> demoHook{nullptr};

int TakeRequestNumber() { return nextRequestNumber.fetch_add(1); }

// The whole text as a port number, or 0.
int ParsePort(std::string_view text) {
    // Five digits at most keep the value within 99999, so the int cannot overflow. "8080" gives
    // 8080; "70000" and "80a" give 0, which Connect refuses.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

// Closes the socket on every way out of Transfer; a negative descriptor is left alone.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : fd(fd) {}
    ~SocketGuard() {
        if (fd >= 0) close(fd);
    }
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

private:
    int fd;
};

}  // namespace

// --- addresses ---------------------------------------------------------------

HTTPTransfer::UrlParts HTTPTransfer::ParseUrl(std::string_view text) {
    UrlParts parts;
    size_t start = 0;
    // A "//" marks the protocol only before the first '/' of the address; one
    // inside a path ("host/a//b") is part of the path.
    size_t slashes = text.find("//");
    if (slashes != std::string_view::npos && text.find('/') == slashes) {
        // The character before "//" is dropped as the colon. An address that begins with "//" has
        // no protocol to take.
        if (slashes > 0) parts.protocol = std::string(text.substr(0, slashes - 1));
        start = slashes + 2;
    }
    std::string_view hostPart = text.substr(start);
    size_t slash = hostPart.find('/');
    if (slash != std::string_view::npos) {
        parts.path = std::string(hostPart.substr(slash));
        hostPart = hostPart.substr(0, slash);
    }
    size_t colon = std::string_view::npos;
    if (!hostPart.empty() && hostPart[0] == '[') {
        // An IPv6 address in brackets: its own colons are not the port's.
        size_t close = hostPart.find(']');
        if (close != std::string_view::npos) {
            // For "[::1]:80" the bracket closes at index 4, so the host is "::1" without brackets
            // and the port text is "80". With no closing bracket the text is split at its first
            // colon like any other host.
            parts.host = std::string(hostPart.substr(1, close - 1));
            if (close + 1 < hostPart.size() && hostPart[close + 1] == ':') {
                parts.port = ParsePort(hostPart.substr(close + 2));
            }
            return parts;
        }
    }
    colon = hostPart.find(':');
    if (colon != std::string_view::npos) {
        parts.port = ParsePort(hostPart.substr(colon + 1));
        hostPart = hostPart.substr(0, colon);
    }
    parts.host = std::string(hostPart);
    return parts;
}

// --- owner side --------------------------------------------------------------

HTTPTransfer::HTTPTransfer() : requestNumber(TakeRequestNumber()) {}

// The worker runs on this object's members, so it must be joined before they go. Unlike
// StopWorker, this does not poll the demo hook while it waits.
HTTPTransfer::~HTTPTransfer() {
    aborted = true;
    stopRequested = true;
    if (worker.joinable()) worker.join();
}

void HTTPTransfer::SetDemoHook(TransferDemoHook* hook) { demoHook.store(hook); }

void HTTPTransfer::RestartRequestNumbers() { nextRequestNumber.store(0); }

// Afterwards no worker touches the members, which is why Reset and StartRequest call it before
// anything else. While the worker winds down, WaitForCompletion keeps polling, so the demo hook is
// still served.
void HTTPTransfer::StopWorker() {
    if (workerAlive) {
        aborted = true;
        stopRequested = true;
        WaitForCompletion();
    }
    // Also needed when the worker has ended by itself: a finished thread stays joinable until it
    // is joined.
    if (worker.joinable()) worker.join();
}

void HTTPTransfer::Reset() {
    StopWorker();
    requestNumber = TakeRequestNumber();
    result = TRANSFER_IDLE;
    lastResult = TRANSFER_IDLE;
    content.clear();
    url.clear();
    request.clear();
    path.clear();
    // Cleared only after StopWorker; clearing earlier could hide the stop from a worker still
    // running.
    stopRequested = false;
    aborted = false;
    // A transfer started during playback has no worker to clear this.
    inProgress = false;
}

// Only asks for the stop and returns at once. The result turns to TRANSFER_ABORTED later, when the
// worker reaches the end of Run.
void HTTPTransfer::Abort() {
    if (!inProgress) return;
    aborted = true;
    stopRequested = true;
}

// Ends any earlier transfer, then fills in all that the worker reads before starting it.
// `newRequest` is sent byte for byte, so it must already be a complete HTTP request.
void HTTPTransfer::StartRequest(const std::string& newUrl, const std::string& newRequest) {
    StopWorker();
    requestNumber = TakeRequestNumber();
    url = newUrl;
    stopRequested = false;
    aborted = false;
    result = TRANSFER_PENDING;
    // A new request records its own changes, even a final result equal to
    // the previous request's.
    lastResult = TRANSFER_IDLE;
    content.clear();
    UrlParts parts = ParseUrl(url);
    protocol = parts.protocol;
    host = parts.host;
    port = parts.port;
    path = parts.path;
    request = newRequest;
    inProgress = true;
    TransferDemoHook* hook = demoHook.load();
    // In playback no connection is made: the transfer stays in progress until PollStatus finds its
    // final record.
    if (hook != nullptr && hook->IsPlayingDemo()) return;
    // Set before the thread starts, because Run clears it; set afterwards, it could overwrite the
    // clear of a worker that ended quickly.
    workerAlive = true;
    try {
        worker = Threads::Start([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the transfer ends at once, as a failure.
        workerAlive = false;
        result = TRANSFER_SOCKET_ERROR;
        inProgress = false;
    }
}

// Called on the owner's side, and by WaitForCompletion. In playback it takes results from the
// hook; in recording it writes each change it sees. A usual recording holds a TRANSFER_PENDING
// record without content, then a final one with it.
void HTTPTransfer::PollStatus() {
    TransferDemoHook* hook = demoHook.load();
    if (hook == nullptr) return;
    if (hook->IsPlayingDemo()) {
        if (workerAlive) return;  // started before playback began: the network answers
        const TransferRecord* record = hook->PendingTransferRecord();
        // A record for another request stays pending, so that the transfer it belongs to can take
        // it.
        if (record == nullptr || record->requestNumber != requestNumber) return;
        result = record->result;
        content = record->content;
        lastResult = record->result;
        hook->ConsumeTransferRecord();
        // No worker will end this transfer: the recorded final result does.
        if (lastResult != TRANSFER_PENDING) inProgress = false;
    } else if (hook->IsRecordingDemo()) {
        // The acquire pairs with the release store in Run, making the worker's content visible
        // together with the final result.
        int current = result.load(std::memory_order_acquire);
        if (current == lastResult) return;
        TransferRecord record;
        record.requestNumber = requestNumber;
        record.result = current;
        // A final result is published only after the worker's last write to
        // the content, so reading it here is safe.
        if (current != TRANSFER_PENDING) record.content = content;
        hook->WriteTransferRecord(record);
        lastResult = current;
    }
}

// Polls every 20 ms so that demo changes are handled during the wait. Without a worker it polls
// once and returns, even if the transfer is still in progress; otherwise playback could loop here
// waiting for a record that is not yet due.
void HTTPTransfer::WaitForCompletion() {
    while (inProgress) {
        PollStatus();
        if (!inProgress || !workerAlive) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// --- worker ------------------------------------------------------------------

void HTTPTransfer::Run() {
    // Transfer uses TRANSFER_PENDING for "nothing went wrong", which becomes TRANSFER_DONE here.
    // An abort overrides whatever outcome was reached.
    int outcome = Transfer();
    if (aborted) {
        outcome = TRANSFER_ABORTED;
    } else if (outcome == TRANSFER_PENDING) {
        outcome = TRANSFER_DONE;
    }
    // The order matters: the result is published first and inProgress is cleared last, so whoever
    // sees the transfer as finished also sees its final result.
    result.store(outcome, std::memory_order_release);
    workerAlive.store(false, std::memory_order_release);
    inProgress.store(false, std::memory_order_release);
}

// A socket of -1 means Connect failed and its outcome is final. Otherwise the guard owns the
// socket from here on, including one handed over after a stop request.
int HTTPTransfer::Transfer() {
    int socket = -1;
    int outcome = Connect(socket);
    if (socket < 0) return outcome;
    SocketGuard guard(socket);
    if (outcome != TRANSFER_PENDING || stopRequested) return outcome;
    return Exchange(socket);
}

// Tries every address the host resolves to (IPv6 and IPv4) until one
// connects. Leaves a connected socket in `socketOut`, or -1.
int HTTPTransfer::Connect(int& socketOut) {
    if (port <= 0) return TRANSFER_CONNECT_FAILED;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return TRANSFER_HOST_NOT_FOUND;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addressesGuard(addresses, &freeaddrinfo);
    // Stays TRANSFER_SOCKET_ERROR only if no address yields a socket; once one was created, the
    // failure is reported as TRANSFER_CONNECT_FAILED.
    int outcome = TRANSFER_SOCKET_ERROR;
    for (addrinfo* address = addresses; address != nullptr && !stopRequested; address = address->ai_next) {
        // Non-blocking, so that connect returns at once and the wait can notice a stop request.
        int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) continue;
        outcome = TRANSFER_CONNECT_FAILED;
        if (connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
            // After either of these errors the connection attempt goes on in the background, and
            // its end is awaited below. Other errors rule out this address only.
            if (errno != EINPROGRESS && errno != EINTR) {
                close(fd);
                continue;
            }
            if (WaitForSocket(fd, false, true) == WaitOutcome::Failed) {
                close(fd);
                break;
            }
            if (stopRequested) {
                // The half-open socket is handed over rather than closed here; Transfer's guard
                // closes it.
                socketOut = fd;
                return TRANSFER_PENDING;
            }
            int error = 0;
            socklen_t length = sizeof(error);
            // A writable socket only says that the attempt is over. SO_ERROR tells whether it
            // succeeded; a refused connection shows up here and leads to the next address.
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
                close(fd);
                continue;
            }
        }
        socketOut = fd;
        return TRANSFER_PENDING;
    }
    return outcome;
}

// Sends the whole request, then feeds the reply to the parser until it reports an end, the peer
// closes or a stop is requested. A complete reply leaves the outcome at TRANSFER_PENDING, which
// Run turns into TRANSFER_DONE.
int HTTPTransfer::Exchange(int socket) {
    size_t sent = 0;
    while (sent < request.size() && !stopRequested) {
        if (WaitForSocket(socket, false, true) == WaitOutcome::Failed) return TRANSFER_SOCKET_ERROR;
        if (stopRequested) break;
        // May take only part of the data: if 600 of 1000 bytes go out, the next round sends from
        // offset 600. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        ssize_t count = send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count < 1) return TRANSFER_SEND_FAILED;
        sent += static_cast<size_t>(count);
    }

    HttpResponseParser parser;
    int outcome = TRANSFER_PENDING;
    char buffer[256];
    while (!stopRequested) {
        if (WaitForSocket(socket, true, false) == WaitOutcome::Failed) {
            outcome = TRANSFER_SOCKET_ERROR;
            break;
        }
        if (stopRequested) break;
        ssize_t count = recv(socket, buffer, sizeof(buffer), 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (count < 1) break;  // the peer closed, or the connection failed
        HttpResponseParser::Outcome step = parser.Feed(std::string_view(buffer, static_cast<size_t>(count)));
        if (step == HttpResponseParser::Outcome::Continue) continue;
        if (step == HttpResponseParser::Outcome::NotFound) {
            outcome = TRANSFER_NOT_FOUND;
        } else if (step == HttpResponseParser::Outcome::BadStatus) {
            outcome = TRANSFER_BAD_STATUS;
        }
        break;
    }
    // Runs after a stop or failure too, so content then holds whatever the parser gives up. It
    // must come before Run publishes the result, since PollStatus reads content on the strength of
    // that.
    content = parser.TakeContent();
    return outcome;
}

// Also returns Ready when a stop is requested, so callers must check stopRequested before they use
// the socket.
HTTPTransfer::WaitOutcome HTTPTransfer::WaitForSocket(int socket, bool readable, bool writable) {
    while (!stopRequested) {
        pollfd entry{};
        entry.fd = socket;
        entry.events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
        // The 100 ms only bound how long a stop request goes unnoticed; when they run out, the
        // wait starts again.
        int count = poll(&entry, 1, 100);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 || (entry.revents & POLLNVAL) != 0) {
            // Ends the remaining loops of this transfer as well. `aborted` stays untouched, so Run
            // keeps the error outcome instead of reporting an abort.
            stopRequested = true;
            return WaitOutcome::Failed;
        }
        // An error or hang-up counts as ready: the send, receive or connect
        // check that follows reports it.
        if (count > 0) return WaitOutcome::Ready;
    }
    return WaitOutcome::Ready;
}

}  // namespace Kesto
