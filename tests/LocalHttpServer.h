// A small HTTP server of the tests' own on a loopback address and an
// ephemeral port. It serves one connection at a time from its own thread:
// reads the request (headers and a Content-Length body), then behaves as its
// script says. It keeps what it received so tests can compare it byte for
// byte, and counts connections so tests can prove no traffic happened.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace Kesto::Test {

class LocalHttpServer {
public:
    enum class Script {
        ReplyAndClose,      // send the reply, then close
        ReplyAndHold,       // send the reply, then wait for the client to close first
        NeverAnswer,        // read the request and say nothing
        StreamForever,      // send the reply, then body bytes until the client goes
    };

    // Throws std::runtime_error (with the reason) when the address cannot be
    // bound, so the test fails and says why.
    LocalHttpServer(Script script, std::string reply, bool ipv6 = false) : script(script), reply(std::move(reply)) {
        listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        int yes = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        int bound;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        }
        if (bound != 0 || listen(listener, 4) != 0) {
            std::string reason = std::strerror(errno);
            close(listener);
            throw std::runtime_error(std::string("cannot listen on the loopback ") + (ipv6 ? "::1" : "127.0.0.1") +
                                     ": " + reason);
        }
        sockaddr_storage name{};
        socklen_t length = sizeof(name);
        getsockname(listener, reinterpret_cast<sockaddr*>(&name), &length);
        port = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&name)->sin6_port)
                    : ntohs(reinterpret_cast<sockaddr_in*>(&name)->sin_port);
        thread = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer() {
        stop = true;
        thread.join();
        close(listener);
    }

    int Port() const { return port; }
    int Connections() const { return connections.load(); }
    // True when, under ReplyAndHold, the client closed before the server did.
    bool ClientClosedFirst() const { return clientClosedFirst.load(); }
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }

private:
    // Waits up to `ms` for the socket; false when stopping or nothing came.
    bool WaitFor(int fd, short events, int ms) {
        for (int waited = 0; waited < ms && !stop; waited += 20) {
            pollfd entry{fd, events, 0};
            if (poll(&entry, 1, 20) > 0) return true;
        }
        return false;
    }

    void Serve() {
        while (!stop) {
            if (!WaitFor(listener, POLLIN, 1000000)) continue;
            int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            ++connections;
            ReadRequest(client);
            Respond(client);
            close(client);
        }
    }

    void ReadRequest(int client) {
        std::string text;
        char buffer[4096];
        size_t wanted = std::string::npos;
        while (!stop && (wanted == std::string::npos || text.size() < wanted)) {
            if (!WaitFor(client, POLLIN, 10000)) break;
            ssize_t count = recv(client, buffer, sizeof(buffer), 0);
            if (count <= 0) break;
            text.append(buffer, static_cast<size_t>(count));
            size_t end = text.find("\r\n\r\n");
            if (end != std::string::npos && wanted == std::string::npos) {
                size_t length = 0;
                size_t header = text.find("Content-Length: ");
                if (header != std::string::npos && header < end) length = std::stoul(text.substr(header + 16));
                wanted = end + 4 + length;
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        received = text;
    }

    void SendAll(int client, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size() && !stop) {
            ssize_t count = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) return;
            sent += static_cast<size_t>(count);
        }
    }

    void Respond(int client) {
        switch (script) {
            case Script::ReplyAndClose:
                SendAll(client, reply);
                break;
            case Script::ReplyAndHold: {
                SendAll(client, reply);
                // A generous bound: a client that waits for the close would
                // otherwise hang the test instead of failing it.
                char byte;
                if (WaitFor(client, POLLIN, 10000) && recv(client, &byte, 1, 0) == 0) clientClosedFirst = true;
                break;
            }
            case Script::NeverAnswer:
                while (!stop) {
                    char byte;
                    if (WaitFor(client, POLLIN, 1000) && recv(client, &byte, 1, 0) <= 0) break;
                }
                break;
            case Script::StreamForever: {
                SendAll(client, reply);
                const std::string block(65536, 'x');
                while (WaitFor(client, POLLOUT, 10000)) {
                    ssize_t count = send(client, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (count <= 0 && errno != EAGAIN) break;
                }
                break;
            }
        }
    }

    Script script;
    std::string reply;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::atomic<bool> clientClosedFirst{false};
    std::mutex mutex;
    std::string received;
    std::thread thread;
};

}  // namespace Kesto::Test
