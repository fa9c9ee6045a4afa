/*
 * Serves the stub to one gdb client over TCP on the loopback address. serve opens, binds and
 * listens, reports the bound port, accepts a connection and then closes the listener. After that
 * it loops over a queue of received items. The Client feeds socket bytes through a PacketReader
 * into that queue. The serve loop and the Stub's interrupt polling both draw from the same queue.
 * Each packet is acknowledged unless no-ack mode is on, and the Stub's framed reply is kept in
 * lastSent so that a '-' can resend it.
 */
#include "Server.h"

#include "Exception.h"
#include "Stub.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gdb {

namespace {

// Owns one descriptor and closes it on destruction. close sets fd to -1, so a later close or the
// destructor does nothing more. Copying is deleted so the same descriptor is never closed twice.
class Socket {
public:
    explicit Socket(int descriptor) : fd(descriptor) {}
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    ~Socket() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int fd;
};

// The client's socket: what it sent, read as packets, and whether it asked
// a run to stop (or went away).
class Client : public Link {
public:
    // Only borrows the descriptor. The Socket `connection` in serve owns it, and because it is
    // declared before this Client it is destroyed after it.
    explicit Client(int descriptor) : fd(descriptor) {}

    // Reads what is there; waits for it when `wait`. False once the client
    // has gone.
    bool receive(bool wait) {
        if (gone) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait ? -1 : 0);
        if (ready < 0) return errno == EINTR; // a signal: the caller looks again
        // With a zero timeout nothing was ready: the client is still there and nothing new is
        // queued.
        if (ready == 0) return true;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // recv returning 0 means the peer shut the connection; any error other than EINTR is
        // treated the same.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) return true;
            gone = true;
            return false;
        }
        std::vector<Received> items;
        // One chunk may complete zero, one or several items. A partly read packet stays inside the
        // reader until later bytes finish it.
        reader.feed(std::string_view(buffer, size_t(n)), items);
        for (Received &r : items)
            queue.push_back(std::move(r));
        return true;
    }

    // Reads without waiting, so a run that looks every pollInterval instructions is never blocked
    // here. A vanished client counts as an interrupt so the run stops. Only the first Interrupt is
    // removed; packets stay queued in order for serve.
    bool interruptRequested() override {
        receive(false);
        if (gone) return true;
        const auto it = std::find_if(queue.begin(), queue.end(), [](const Received &r) {
            return r.kind == Received::Interrupt;
        });
        if (it == queue.end()) return false;
        queue.erase(it);
        return true;
    }

    // Loops because send may write only part of the bytes. MSG_NOSIGNAL turns a closed peer into
    // an error instead of SIGPIPE. Any failure marks the client gone and drops the rest.
    void send(std::string_view bytes) {
        while (!bytes.empty() && !gone) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                gone = true;
                return;
            }
            bytes.remove_prefix(size_t(n));
        }
    }

    std::deque<Received> queue;
    bool gone = false;

private:
    int fd;
    PacketReader reader;
};

// Reads errno when called, so it must follow the failing call directly.
std::string errorText(const char *what, uint16_t port) {
    return std::string("cannot ") + what + " on 127.0.0.1:" + std::to_string(port) + ": " +
           std::strerror(errno);
}

} // namespace

std::string serve(Machine &machine, uint16_t port, const Session &session) {
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.fd < 0) throw Exception(errorText("open a socket", port));
    const int on = 1;
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never another address
    if (::bind(listener.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        throw Exception(errorText("listen", port));
    // A backlog of one: only a single client is ever accepted.
    if (::listen(listener.fd, 1) != 0) throw Exception(errorText("listen", port));
    // Reads back the bound port, which is the one the system chose when `port` is 0.
    socklen_t length = sizeof address;
    ::getsockname(listener.fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (session.listening) session.listening(ntohs(address.sin_port));

    int fd = -1;
    while (fd < 0) {
        fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        // A signal while waiting is checked for a pending interrupt, so the runner can end before
        // any client arrives.
        if (fd < 0 && errno == EINTR) {
            if (machine.interruptPending()) return "interrupted before gdb connected";
            continue;
        }
        if (fd < 0) throw Exception(errorText("accept a connection", port));
    }
    listener.close(); // one client: a second one is refused
    Socket connection(fd);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    Client client(fd);
    Stub stub(machine, client);
    std::string lastSent;
    for (;;) {
        // Blocks for more bytes only when nothing is queued, since one recv can yield several
        // items.
        if (client.queue.empty()) {
            // A signal to the runner (Ctrl+C in its terminal) ends the session;
            // gdb's own interrupt stops only a run.
            if (machine.interruptPending()) return "interrupted";
            if (!client.receive(true)) return "gdb closed the connection";
            continue;
        }
        const Received item = std::move(client.queue.front());
        client.queue.pop_front();
        switch (item.kind) {
        case Received::Packet: {
            // Checked before handle, so the OK reply to QStartNoAckMode is itself still preceded
            // by a '+'.
            if (!stub.noAck()) client.send("+");
            const std::string reply = stub.handle(item.payload);
            if (!stub.lastError.empty()) {
                if (session.programStopped) session.programStopped(stub.lastError);
                stub.lastError.clear();
            }
            // After k no reply is sent; the session ends at once.
            if (item.payload == "k") return "gdb killed the program";
            lastSent = framed(reply);
            client.send(lastSent);
            // After D the OK reply has already gone out before the session ends.
            if (stub.ended()) return "gdb detached";
            break;
        }
        case Received::BadChecksum:
            if (!stub.noAck()) client.send("-"); // send it again
            break;
        // The bytes arrived intact, so they are acknowledged and answered with an error instead of
        // being asked for again.
        case Received::TooLong:
            if (!stub.noAck()) client.send("+");
            lastSent = framed("E01");
            client.send(lastSent);
            break;
        // Before any reply, lastSent is empty and sending it writes nothing.
        case Received::Nack: client.send(lastSent); break;
        case Received::Interrupt: // nothing runs: nothing to stop
        case Received::Ack: break;
        }
        // Any send above may have found the client gone.
        if (client.gone) return "gdb closed the connection";
    }
}

} // namespace gdb
