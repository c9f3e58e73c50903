// The HTTP transfer against a real server thread on the loopback address:
// every result code the network can produce, aborts, the content cap, and
// the demo records that let a replayed run skip the network.
#include "net/HTTPTransfer.h"

#include "base/Buffer.h"
#include "LocalHttpServer.h"
#include "net/TransferDemoHook.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Kesto {
namespace {

using Test::LocalHttpServer;
using Script = LocalHttpServer::Script;

// A complete request with its closing blank line. The transfer sends the text as given, and tests
// compare it with what the server received.
const std::string REQUEST = "GET /index.html HTTP/1.1\r\nHost: test\r\nConnection: close\r\n\r\n";

// A numeric address, so these tests depend on no name lookup.
std::string UrlFor(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/index.html"; }

// Polls like an owner's frame loop until the worker has ended.
void Finish(HTTPTransfer& transfer) {
    // The wait comes first: a poll made while the worker still runs could leave the final result
    // unnoticed.
    transfer.WaitForCompletion();
    transfer.PollStatus();
}

// A demo stream as the application keeps it: 10-bit headers (delta 4,
// mouse 1, command 5), filler records for long gaps, and the transfer's
// payload. Playback reads a header when the previous event was consumed and
// holds a command 17 payload until its transfer takes it.
class DemoStreamDouble : public TransferDemoHook {
public:
    bool recording = false;
    bool playing = false;
    int updateNumber = 0;
    Buffer stream;
    int records = 0;

    bool IsRecordingDemo() override { return recording; }
    bool IsPlayingDemo() override { return playing; }

    void WriteTransferRecord(const TransferRecord& record) override {
        // Headers store the distance from the previous event, not an absolute update number.
        int delta = updateNumber - lastEventUpdate;
        // Four bits hold at most 15, so a longer gap is paid off in fillers of 15. A gap of 20
        // becomes one filler and a header with delta 5; a gap of exactly 15 needs no filler.
        for (; delta > 15; delta -= 15) {
            stream.WriteBits(15, 4);
            stream.WriteBits(0, 1);
            stream.WriteBits(31, 5);
        }
        stream.WriteBits(delta, 4);
        stream.WriteBits(0, 1);
        stream.WriteBits(DEMO_COMMAND, 5);
        WritePayload(stream, record);
        // A second record in the same update therefore gets delta 0 and falls due together with
        // this one.
        lastEventUpdate = updateNumber;
        ++records;
    }

    // Reads ahead to the next event that is not a filler and offers its record once its update has
    // come. It consumes nothing by itself: repeated calls return the same record until
    // ConsumeTransferRecord is called.
    const TransferRecord* PendingTransferRecord() override {
        while (headerPending) {
            // At the end of the stream headerPending stays true, so later calls come back here and
            // return null again.
            if (stream.IsExhausted()) return nullptr;
            eventUpdate = lastEventUpdate + stream.ReadBits(4, false);
            // Must happen before fillers are skipped, since their 15 updates count towards the
            // time of the event that follows.
            lastEventUpdate = eventUpdate;
            bool mouse = stream.ReadBits(1, false) != 0;
            // The width of this field depends on the mouse bit just read; a wrong width would
            // shift everything after it.
            int command = stream.ReadBits(mouse ? 1 : 5, false);
            if (mouse || command == 31) continue;  // nothing else is written by these tests
            headerPending = false;
            // The payload follows its header directly, so it is taken from the stream now, even if
            // the event is not due yet, and kept in pending.
            pending = command == DEMO_COMMAND ? std::optional(ReadPayload(stream)) : std::nullopt;
        }
        if (updateNumber < eventUpdate || !pending) return nullptr;
        // Points into pending, so it stays valid only until the record is consumed.
        return &*pending;
    }

    // Lets the next call read a new header. Without the flag the empty pending would make every
    // later call return null.
    void ConsumeTransferRecord() override {
        pending.reset();
        headerPending = true;
    }

    // Turns the recorded stream around for reading. Both update counters go back to 0 because the
    // deltas add up from there, and recording is switched off so that the replay does not append
    // to the stream it is reading.
    void StartPlayback() {
        recording = false;
        playing = true;
        updateNumber = 0;
        lastEventUpdate = 0;
        headerPending = true;
        stream.Rewind();
    }

    // Lists all the records without regard to their timing. It reads a copy, so the stream's own
    // read position stays where it was.
    std::vector<TransferRecord> Decode() {
        std::vector<TransferRecord> all;
        Buffer copy;
        copy.Assign(stream.GetData(), stream.GetByteLength());
        // Measured against the original's bit length: the copy is made of whole bytes and may end
        // in padding bits that are not a header.
        while (copy.GetReadPos() + 10 <= stream.GetBitLength()) {
            copy.ReadBits(4, false);
            copy.ReadBits(1, false);
            if (copy.ReadBits(5, false) == DEMO_COMMAND) all.push_back(ReadPayload(copy));
        }
        return all;
    }

private:
    // Used by recording and playback alike, which is why StartPlayback has to reset it.
    int lastEventUpdate = 0;
    int eventUpdate = 0;
    bool headerPending = true;
    std::optional<TransferRecord> pending;
};

class HTTPTransferTest : public ::testing::Test {
protected:
    // The hook is shared by all transfers and points at an object local to the test body, which is
    // gone by now. Clearing it keeps the next test from calling into a destroyed hook.
    void TearDown() override { HTTPTransfer::SetDemoHook(nullptr); }
};

TEST_F(HTTPTransferTest, ParsesAddresses) {
    struct Case {
        const char* url;
        const char* protocol;
        const char* host;
        int port;
        const char* path;
    };
    // Missing parts become an empty protocol, port 80 and path "/". A port that is present but
    // unusable gives 0 instead of falling back to 80, whether it is no number or above 65535.
    // Brackets keep the colons of an IPv6 address apart from the port and are not part of the
    // host; the query stays in the path.
    const Case cases[] = {
        {"reports.example.org", "", "reports.example.org", 80, "/"},
        {"reports.example.org:81", "", "reports.example.org", 81, "/"},
        {"http://host/prime_error.php", "http", "host", 80, "/prime_error.php"},
        {"http://host:8080/a/b?c=d", "http", "host", 8080, "/a/b?c=d"},
        {"host/a//b", "", "host", 80, "/a//b"},
        {"http://[::1]:8080/x", "http", "::1", 8080, "/x"},
        {"[::1]", "", "::1", 80, "/"},
        {"host:notaport/x", "", "host", 0, "/x"},
        {"host:70000", "", "host", 0, "/"},
    };
    for (const Case& c : cases) {
        HTTPTransfer::UrlParts parts = HTTPTransfer::ParseUrl(c.url);
        EXPECT_EQ(parts.protocol, c.protocol) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.path, c.path) << c.url;
    }
}

TEST_F(HTTPTransferTest, StartsIdleAndResetsToIdleUnderANewNumber) {
    HTTPTransfer transfer;
    EXPECT_EQ(transfer.GetResult(), TRANSFER_IDLE);
    EXPECT_FALSE(transfer.IsInProgress());
    int first = transfer.GetRequestNumber();
    transfer.Reset();
    EXPECT_EQ(transfer.GetResult(), TRANSFER_IDLE);
    // Reset takes a new number even though no request was sent, so the old number no longer
    // matches this transfer.
    EXPECT_GT(transfer.GetRequestNumber(), first);
}

TEST_F(HTTPTransferTest, ResponsesEndWithTheirResultAndBody) {
    struct Case {
        const char* name;
        std::string reply;
        int result;
        std::string content;
    };
    // Once a 200 has begun, a body that breaks off still ends as TRANSFER_DONE with what arrived,
    // so that result alone does not prove the body complete. Chunk size FFFFFFFF is -1 as a signed
    // 32-bit number and ends the body the same way. Sizes above the 16 MiB cap, such as 7FFFFFFF
    // or 999999999999, end as TRANSFER_BAD_STATUS with no content.
    const Case cases[] = {
        {"200 with a length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", TRANSFER_DONE, "hello world"},
        {"200 chunked in two chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", TRANSFER_DONE,
         "hello world"},
        {"200 read until the close", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nall of it", TRANSFER_DONE, "all of it"},
        {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", TRANSFER_NOT_FOUND, ""},
        {"500", "HTTP/1.1 500 Internal Server Error\r\n\r\n", TRANSFER_BAD_STATUS, ""},
        {"closes early", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", TRANSFER_DONE, "partial"},
        {"closes before any answer", "", TRANSFER_DONE, ""},
        {"chunk size not a number", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\nmore",
         TRANSFER_DONE, "abc"},
        {"chunk size wraps negative",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nFFFFFFFF\r\nmore", TRANSFER_DONE, "abc"},
        {"chunk size past the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFF\r\nmore",
         TRANSFER_BAD_STATUS, ""},
        {"length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\nmore", TRANSFER_BAD_STATUS,
         ""},
        {"lower-case header names",
         "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", TRANSFER_DONE, "ok"},
    };
    for (const Case& c : cases) {
        // A new server and a new transfer for each case, so nothing carries over from the one
        // before.
        LocalHttpServer server(Script::ReplyAndClose, c.reply);
        HTTPTransfer transfer;
        transfer.StartRequest(UrlFor(server.Port()), REQUEST);
        Finish(transfer);
        EXPECT_EQ(transfer.GetResult(), c.result) << c.name;
        EXPECT_EQ(transfer.GetContent(), c.content) << c.name;
        EXPECT_FALSE(transfer.IsWorkerAlive()) << c.name;
        EXPECT_EQ(server.Received(), REQUEST) << c.name;
    }
}

TEST_F(HTTPTransferTest, SendsALargeRequestWhole) {
    // Large enough that one send call may accept only part of it, so the rest has to be sent in
    // further calls.
    std::string body(300000, 'b');
    // A running alphabet instead of one letter, so that pieces sent twice or out of order change
    // the text.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
    std::string request = "POST /prime_error.php HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n\r\n" + body;
    LocalHttpServer server(Script::ReplyAndClose, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HTTPTransfer transfer;
    transfer.StartRequest(UrlFor(server.Port()), request);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(transfer.GetContent(), "ok");
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 300,000 bytes.
    EXPECT_TRUE(server.Received() == request);
}

TEST_F(HTTPTransferTest, ALengthOfFiveEndsWithoutWaitingForTheClose) {
    LocalHttpServer server(Script::ReplyAndHold, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    HTTPTransfer transfer;
    transfer.StartRequest(UrlFor(server.Port()), REQUEST);
    Finish(transfer);
    // This alone would also hold for a transfer that waited until the server gave up, so the check
    // on who closed first follows.
    EXPECT_EQ(transfer.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(transfer.GetContent(), "hello");
    // The server holds the connection open for up to 10 s; the transfer must
    // have closed it first.
    for (int i = 0; i < 500 && !server.ClientClosedFirst(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(server.ClientClosedFirst());
}

TEST_F(HTTPTransferTest, AbortStopsATransferTheServerNeverAnswers) {
    LocalHttpServer server(Script::NeverAnswer, "");
    HTTPTransfer transfer;
    transfer.StartRequest(UrlFor(server.Port()), REQUEST);
    // Waits up to 5 s for the request to arrive, so that the abort meets a transfer waiting for
    // its answer and not one still connecting.
    for (int i = 0; i < 500 && server.Received().empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(server.Received(), REQUEST) << "the request never reached the server";
    EXPECT_TRUE(transfer.IsInProgress());
    EXPECT_EQ(transfer.GetResult(), TRANSFER_PENDING);
    // A steady clock, so a change of the system time cannot distort the measured wait.
    auto start = std::chrono::steady_clock::now();
    transfer.Abort();
    Finish(transfer);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(transfer.GetResult(), TRANSFER_ABORTED);
    // About 100 ms is expected; the bound only catches a transfer that ignores
    // the abort.
    EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// A listener whose accept queue is full: the next connect stays pending.
class FullListener {
public:
    // Connects fillers one at a time until one stays pending. The port is left at 0 for the kernel
    // to choose and read back with getsockname. If the setup fails or no connect hangs, full stays
    // false, which users of the class must check before relying on it.
    FullListener() {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener, 0) != 0) {
            return;
        }
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, so that connect returns at once and poll can tell a finished
            // connection from a waiting one.
            int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Kept open on purpose: the fillers have to hold their places in the queue for as long
            // as the listener is used.
            fillers.push_back(filler);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            pollfd entry{filler, POLLOUT, 0};
            // A completed connect makes the socket writable and poll returns 1, so another filler
            // is tried. A result of 0 means nothing happened for 300 ms: the queue is full.
            if (poll(&entry, 1, 300) == 0) {
                full = true;
                return;
            }
        }
    }
    ~FullListener() {
        for (int filler : fillers) close(filler);
        if (listener >= 0) close(listener);
    }
    int listener = -1;
    int port = 0;
    bool full = false;
    std::vector<int> fillers;
};

TEST_F(HTTPTransferTest, AbortingDuringAConnectEndsTheWorker) {
    FullListener target;
    ASSERT_TRUE(target.full) << "could not make a loopback connect stay pending (accept queue never filled)";
    {
        HTTPTransfer transfer;
        transfer.StartRequest(UrlFor(target.port), REQUEST);
        // Gives the worker time to get into its connect, the state this test is about.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(transfer.IsInProgress());
        transfer.Abort();
        Finish(transfer);
        EXPECT_EQ(transfer.GetResult(), TRANSFER_ABORTED);
    }
    {
        HTTPTransfer transfer;
        transfer.StartRequest(UrlFor(target.port), REQUEST);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        transfer.Reset();
        // There is no WaitForCompletion here: Reset itself must not return before the worker has
        // ended.
        EXPECT_FALSE(transfer.IsWorkerAlive());
        EXPECT_FALSE(transfer.IsInProgress());
        EXPECT_EQ(transfer.GetResult(), TRANSFER_IDLE);
    }
    {
        // Destruction waits for the worker; ASan would report a worker
        // touching the freed transfer.
        auto transfer = std::make_unique<HTTPTransfer>();
        transfer->StartRequest(UrlFor(target.port), REQUEST);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        transfer.reset();
    }
}

TEST_F(HTTPTransferTest, ANewRequestAbortsTheRunningOne) {
    FullListener stuck;
    ASSERT_TRUE(stuck.full) << "could not make a loopback connect stay pending (accept queue never filled)";
    LocalHttpServer server(Script::ReplyAndClose, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nnew");
    HTTPTransfer transfer;
    // This connect cannot complete, so the first request is certain to be unfinished when the
    // second one starts.
    transfer.StartRequest(UrlFor(stuck.port), REQUEST);
    int first = transfer.GetRequestNumber();
    // Called with no Abort or Reset in between; replacing the running request is the transfer's
    // own job. The result and content checked below must belong to this request alone.
    transfer.StartRequest(UrlFor(server.Port()), REQUEST);
    EXPECT_NE(transfer.GetRequestNumber(), first);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(transfer.GetContent(), "new");
}

TEST_F(HTTPTransferTest, ARefusedPortFailsToConnect) {
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    // Binding to port 0 made the kernel pick a free port; this reads which one.
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);  // bound but never listening: connects are refused
    HTTPTransfer transfer;
    transfer.StartRequest(UrlFor(ntohs(address.sin_port)), REQUEST);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_CONNECT_FAILED);
}

TEST_F(HTTPTransferTest, AnUnknownHostIsNotFound) {
    HTTPTransfer transfer;
    // The .invalid top-level domain is reserved and does not resolve, so the lookup fails whatever
    // the network.
    transfer.StartRequest("http://no-such-host.invalid/x", REQUEST);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_HOST_NOT_FOUND);
}

TEST_F(HTTPTransferTest, AServerThatNeverStopsSendingHitsTheCap) {
    LocalHttpServer server(Script::StreamForever, "HTTP/1.1 200 OK\r\n\r\n");
    HTTPTransfer transfer;
    transfer.StartRequest(UrlFor(server.Port()), REQUEST);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_BAD_STATUS);
    // The content stops at exactly 16,777,216 bytes and is kept, with the result marking it as
    // unusable. A length announced past the cap, by contrast, leaves no content.
    EXPECT_EQ(transfer.GetContent().size(), 16u * 1024u * 1024u);
}

TEST_F(HTTPTransferTest, ReachesAnIpv6Server) {
    // Declared outside the try block so that the server outlives it. A host without an IPv6
    // loopback then fails with the server's own message instead of an uncaught exception.
    std::unique_ptr<LocalHttpServer> server;
    try {
        server = std::make_unique<LocalHttpServer>(Script::ReplyAndClose,
                                                   "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6", true);
    } catch (const std::exception& error) {
        FAIL() << error.what();
    }
    HTTPTransfer transfer;
    transfer.StartRequest("http://[::1]:" + std::to_string(server->Port()) + "/", REQUEST);
    Finish(transfer);
    EXPECT_EQ(transfer.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(transfer.GetContent(), "v6");
}

TEST_F(HTTPTransferTest, DemoRecordsReplayWithoutTheNetwork) {
    LocalHttpServer server(Script::ReplyAndClose, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    DemoStreamDouble demo;
    HTTPTransfer::SetDemoHook(&demo);

    demo.recording = true;
    // Records are matched to transfers by request number, so numbering restarts here and again
    // before the replay to give both transfers the same one.
    HTTPTransfer::RestartRequestNumbers();
    int recordedId;
    {
        HTTPTransfer transfer;
        transfer.StartRequest(UrlFor(server.Port()), REQUEST);
        recordedId = transfer.GetRequestNumber();
        // An owner's loop: one poll per update.
        for (int i = 0; i < 2000 && transfer.IsInProgress(); ++i) {
            ++demo.updateNumber;
            transfer.PollStatus();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The worker may finish between a poll and the loop's test, which ends the loop with the
        // final result still unpolled. This extra poll records it.
        ++demo.updateNumber;
        transfer.PollStatus();
        transfer.PollStatus();  // no change, no record
        ASSERT_EQ(transfer.GetResult(), TRANSFER_DONE);
    }
    ASSERT_EQ(server.Connections(), 1);
    std::vector<TransferRecord> records = demo.Decode();
    // One record for the change to pending and one for the final result; polls that saw no change
    // wrote nothing.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].requestNumber, recordedId);
    EXPECT_EQ(records[0].result, TRANSFER_PENDING);
    EXPECT_EQ(records[0].content, "");
    EXPECT_EQ(records[1].requestNumber, recordedId);
    EXPECT_EQ(records[1].result, TRANSFER_DONE);
    EXPECT_EQ(records[1].content, "hello");

    demo.StartPlayback();
    HTTPTransfer::RestartRequestNumbers();
    HTTPTransfer replay;
    replay.StartRequest(UrlFor(server.Port()), REQUEST);
    EXPECT_EQ(replay.GetRequestNumber(), recordedId);
    // In playback StartRequest starts no worker, so the result can come only from the records.
    EXPECT_FALSE(replay.IsWorkerAlive());
    std::vector<int> seen;
    // No sleep is needed: the replay advances with updateNumber and not with real time. The bound
    // ends the loop if a record never matches.
    for (int i = 0; i < 5000 && replay.IsInProgress(); ++i) {
        ++demo.updateNumber;
        replay.PollStatus();
        // Keeps changes only, so the list shows the order of results and not how many polls each
        // one lasted.
        if (seen.empty() || seen.back() != replay.GetResult()) seen.push_back(replay.GetResult());
    }
    EXPECT_EQ(seen, (std::vector<int>{TRANSFER_PENDING, TRANSFER_DONE}));
    EXPECT_EQ(replay.GetContent(), "hello");
    EXPECT_EQ(server.Connections(), 1) << "the replay went to the network";
}

TEST_F(HTTPTransferTest, EveryRequestRecordsItsFinalResult) {
    LocalHttpServer server(Script::ReplyAndClose, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    DemoStreamDouble demo;
    demo.recording = true;
    HTTPTransfer::SetDemoHook(&demo);
    HTTPTransfer transfer;
    std::vector<int> ids;
    for (int round = 0; round < 2; ++round) {
        transfer.StartRequest(UrlFor(server.Port()), REQUEST);
        ids.push_back(transfer.GetRequestNumber());
        // The owner polls only after the worker has ended.
        for (int i = 0; i < 1000 && transfer.IsInProgress(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The only poll of the round, so the pending state goes unrecorded and each request leaves
        // a single record with its final result.
        transfer.PollStatus();
    }
    std::vector<TransferRecord> records = demo.Decode();
    ASSERT_EQ(records.size(), 2u);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(records[round].requestNumber, ids[round]);
        EXPECT_EQ(records[round].result, TRANSFER_DONE);
        EXPECT_EQ(records[round].content, "ok");
    }
}

TEST_F(HTTPTransferTest, ARecordForAnotherTransferIsLeftForIt) {
    DemoStreamDouble demo;
    TransferRecord first{7, TRANSFER_NOT_FOUND, ""};
    TransferRecord second{8, TRANSFER_DONE, "body"};
    // Playback starts at 0, so the first record takes a filler of 15 plus a delta of 5. The second
    // is written in the same update and gets delta 0.
    demo.updateNumber = 20;  // a gap needing a filler record
    demo.WriteTransferRecord(first);
    demo.WriteTransferRecord(second);
    demo.StartPlayback();
    HTTPTransfer::SetDemoHook(&demo);
    HTTPTransfer seventh;
    HTTPTransfer eighth;
    // Starting takes a new number: burn the numbers before 7.
    HTTPTransfer::RestartRequestNumbers();
    // Constructing a transfer uses up a number, so seven of them take 0 to 6. The two real
    // transfers were constructed before the restart and get 7 and 8 from StartRequest.
    for (int i = 0; i < 7; ++i) HTTPTransfer burnt;
    // If playback did go to the network, this host would give TRANSFER_HOST_NOT_FOUND, which
    // neither record contains.
    seventh.StartRequest("http://no-such-host.invalid/", REQUEST);
    eighth.StartRequest("http://no-such-host.invalid/", REQUEST);
    ASSERT_EQ(seventh.GetRequestNumber(), 7);
    ASSERT_EQ(eighth.GetRequestNumber(), 8);

    // At update 0 this poll already reads past the filler and holds the first record, due at 20.
    eighth.PollStatus();  // not yet due
    demo.updateNumber = 20;
    eighth.PollStatus();  // due, but for transfer 7
    // The waiting record carries number 7, so the eighth transfer must leave it unconsumed; taking
    // it would lose the seventh's result.
    EXPECT_EQ(eighth.GetResult(), TRANSFER_PENDING);
    seventh.PollStatus();
    EXPECT_EQ(seventh.GetResult(), TRANSFER_NOT_FOUND);
    EXPECT_FALSE(seventh.IsInProgress());
    // With record 7 consumed, the next header is read. Its delta of 0 makes record 8 due in this
    // same update.
    eighth.PollStatus();
    EXPECT_EQ(eighth.GetResult(), TRANSFER_DONE);
    EXPECT_EQ(eighth.GetContent(), "body");
}

}  // namespace
}  // namespace Kesto
