#include "loopserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ruko {
namespace {

using Clock = std::chrono::steady_clock;

// The reason phrase for the status line. Codes not listed get "Status", which only changes the
// text after the number.
const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// Waits up to `ms` for the descriptor; false on time-out.
bool WaitFor(int fd, short events, int ms)
{
    // A time-out (0) and a poll error (-1) both give false. A hang-up also wakes poll, and the
    // send or recv that follows then fails.
    pollfd p{fd, events, 0};
    return poll(&p, 1, ms) > 0;
}

// send may write only part of the bytes, so the loop continues from where it stopped, waiting up
// to 5 s each time. MSG_NOSIGNAL turns a write to a client that has closed into an error rather
// than a SIGPIPE that would end the test process.
bool SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(fd, POLLOUT, 5000)) return false;
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

TLoopServer::TLoopServer(THandler handler, int maxConnections, int lifeMs) : handler_(std::move(handler))
{
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof addr;
    // If any step fails, the constructor throws before the thread starts; the backlog of 8 lets a
    // few clients queue while one is being served.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_, 8) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        throw std::runtime_error("no loopback socket");
    port_ = ntohs(addr.sin_port);
    // The thread starts last, after port_ is set. It keeps `this`, which is why copying is
    // deleted.
    thread_ = std::thread([this, lifeMs, maxConnections] { Run(lifeMs, maxConnections); });
}

TLoopServer::~TLoopServer()
{
    Stop();
}

// The thread may take up to one poll to notice stop_ (20 ms in Run, or up to 2 s or 5 s inside
// Serve's reads and writes). The listening socket is closed only after the join, so Run never
// polls a closed descriptor. Calling Stop again, as the destructor does, finds nothing left to
// join or close.
void TLoopServer::Stop()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
    listen_ = -1;
}

std::string TLoopServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TLoopServer::Run(int lifeMs, int maxConnections)
{
    const auto end = Clock::now() + std::chrono::milliseconds(lifeMs);
    // connections_ counts accepted connections, so with a limit of 20 the twenty-first client is
    // never accepted.
    while (!stop_ && Clock::now() < end && connections_ < maxConnections) {
        if (!WaitFor(listen_, POLLIN, 20)) continue;
        const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        Serve(fd);
        close(fd);
    }
}

void TLoopServer::Serve(int fd)
{
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the head, or until 64 KiB have arrived; any request
    // body is ignored. If the peer is silent for 2 s or closes, nothing is sent.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        if (!WaitFor(fd, POLLIN, 2000)) return;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const size_t start = request.find(' ') + 1, stop = request.find(' ', start);
    const TLoopResponse response = handler_(request.substr(start, stop - start));
    // The response is always HTTP/1.0 with Connection: close, so a body without Content-Length
    // ends when the server closes the socket.
    std::string head = "HTTP/1.0 " + std::to_string(response.Status) + " " + Reason(response.Status) + "\r\n";
    if (!response.Location.empty()) head += "Location: " + response.Location + "\r\n";
    if (response.DeclareLength) head += "Content-Length: " + std::to_string(response.Body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head) || !SendAll(fd, response.Body)) return;
    // During a stall, anything the client sends is read and discarded. If the client closes (recv
    // returns 0 or less), that is counted in closedByClient_ and Serve returns early; otherwise
    // the socket closes once StallMs has passed or Stop is called.
    const auto end = Clock::now() + std::chrono::milliseconds(response.StallMs);
    while (!stop_ && Clock::now() < end) {
        if (!WaitFor(fd, POLLIN, 20)) continue;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0) {
            ++closedByClient_;
            return;
        }
    }
}

const char* const TestTextEucJp = "\xc6\xfc\xcb\xdc\r\n\xb8\xec";
const char* const TestTextCp932 = "\x93\xfa\x96\x7b\x01\x8c\xea";

TLoopResponse TestPage(const TLoopServer& server, const std::string& path)
{
    TLoopResponse r;
    if (path == "/text") {
        r.Body = TestTextEucJp;
    } else if (path == "/next") {
        r.Body = " \t" + server.Url("/text") + "\r\n";
    } else if (path.rfind("/hop/", 0) == 0) {
        // atoi reads the number after "/hop/". /hop/3 leads to /hop/2, then /hop/1, then /text,
        // which is three redirects. A missing or non-numeric N gives 0 and redirects straight to
        // /text.
        const int n = std::atoi(path.c_str() + 5);
        r.Status = 302;
        r.Location = n > 1 ? server.Url("/hop/" + std::to_string(n - 1)) : server.Url("/text");
        r.Body = "moved";
    } else if (path.rfind("/file/", 0) == 0) {
        r.Status = 302;
        r.Location = "file://" + path.substr(5);
    } else if (path == "/big" || path == "/big-unsized") {
        r.Body.assign(5000, 'x');
        // Both sizes send the same 5000 bytes; /big-unsized leaves out Content-Length, so the body
        // ends when the connection closes.
        r.DeclareLength = path == "/big";
    } else if (path == "/stall") {
        r.Body = "\xc6\xfc\xcb\xdc\xb8";
        // No length is declared and the connection then stays silent for 20 s, so a client must
        // either time out or give up while the body is still unfinished.
        r.DeclareLength = false;
        r.StallMs = 20000;
    } else {
        r.Status = 404;
        r.Body = "no such page";
    }
    return r;
}

} // namespace ruko
