#pragma once
// A small HTTP/1.0 server on 127.0.0.1 for tests: an ephemeral port, a bounded number of
// connections and a bounded life, after which it stops by itself. Connections are served one at
// a time on the server's own thread; it never contacts anything.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace ruko {

struct TLoopResponse
{
    int Status = 200;
    std::string Location; // sent for redirects
    std::string Body;
    bool DeclareLength = true; // else the body ends with the connection
    // After the body the connection stays open and silent this long (or until the client goes).
    int StallMs = 0;
};

class TLoopServer
{
  public:
    using THandler = std::function<TLoopResponse(const std::string& path)>;
    TLoopServer(THandler handler, int maxConnections = 20, int lifeMs = 30000);
    ~TLoopServer(); // stops and joins
    TLoopServer(const TLoopServer&) = delete;
    TLoopServer& operator=(const TLoopServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    int Connections() const { return connections_; }
    // Stalls the client ended by closing its side (an aborted transfer).
    int ClosedByClient() const { return closedByClient_; }
    void Stop();

  private:
    void Run(int lifeMs, int maxConnections);
    void Serve(int fd);

    THandler handler_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closedByClient_{0};
    std::thread thread_;
};

// The pages the download tests ask for: "/text" (two lines of EUC-JP), "/next" (the URL of
// "/text" between white space), "/hop/N" (N redirects, then "/text"), "/file/PATH" (a redirect to
// file://PATH), "/big" and "/big-unsized" (5000 bytes, with and without their length), "/stall"
// (two kanji and half a third, then 20 s of silence); anything else is 404.
TLoopResponse TestPage(const TLoopServer& server, const std::string& path);
// TestText in EUC-JP, and as the component's text: CP932 with its lines joined by SOH.
extern const char* const TestTextEucJp;
extern const char* const TestTextCp932;

} // namespace ruko
