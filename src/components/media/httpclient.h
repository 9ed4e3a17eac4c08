#pragma once
// One download through libcurl's multi interface, moved on by the caller's polls (no thread of
// its own): http and https only, also after redirects, a bounded number of redirects, time-outs
// and a size cap. Destroying the client aborts its transfer at once, whatever the server does.
#include "io/bigstream.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace ruko {

struct THttpLimits
{
    int32_t ConnectMs = 10000;
    int32_t IdleMs = 30000; // with no byte received (headers count)
    int32_t TotalMs = 120000;
    int64_t MaxBytes = int64_t{16} << 20;
    int32_t MaxRedirects = 5;
};

// The URL as curl takes it: every byte outside printable ASCII (spaces included) as %XX.
std::string EncodeUrlBytes(std::string_view url);

class THttpClient
{
  public:
    // Starts a GET of `url`, appending the body to `received` (which must outlive the client).
    // A URL curl refuses ends the transfer at the first poll, failed.
    THttpClient(const std::string& url, TKwBigMemoryStream& received, const THttpLimits& limits);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Moves the transfer on without waiting; true once it has ended, well or not.
    bool Poll();
    // Waits for the end (the time-outs bound the wait).
    void Finish();
    bool Ended() const { return ended_; }
    // Ended with the whole body (status below 400, within the cap).
    bool Succeeded() const { return succeeded_; }

  private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    void End(bool succeeded);
    bool IdleTooLong() const;

    void* multi_ = nullptr;
    void* easy_ = nullptr;
    TKwBigMemoryStream& received_;
    THttpLimits limits_;
    std::chrono::steady_clock::time_point lastActivity_;
    bool overCap_ = false;
    bool ended_ = false;
    bool succeeded_ = false;
};

} // namespace ruko
