/*
 * Implements the download client on libcurl's multi interface; the Emscripten build has a stub
 * that ends every transfer failed as it is constructed. The constructor configures one easy handle
 * on one multi handle. Poll advances it with curl_multi_perform and reads completion messages,
 * while the body and header callbacks store data and stamp the activity time that the idle
 * time-out checks. End records the outcome, discards a body that went over the cap and detaches
 * the easy handle. The destructor releases both handles, and Finish loops over Poll, sleeping in
 * curl_multi_poll between rounds.
 */
#include "components/httpclient.h"

#include <algorithm>
#include <mutex>

#ifdef __EMSCRIPTEN__
#include <cstdio>
#else
#include <curl/curl.h>
#endif

namespace ruko {
namespace {

#ifndef __EMSCRIPTEN__

void InitCurlOnce()
{
    static std::once_flag once;
    // call_once makes the global initialisation happen at most once, before the first handle,
    // however many clients are created.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* Multi(void* p)
{
    return static_cast<CURLM*>(p);
}
CURL* Easy(void* p)
{
    return static_cast<CURL*>(p);
}
#endif

} // namespace

std::string EncodeUrlBytes(std::string_view url)
{
    static const char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : url) {
        const unsigned char b = static_cast<unsigned char>(c);
        // Bytes 0x21..0x7E pass unchanged and every other byte is escaped with uppercase hex
        // digits: a space (0x20) becomes %20 and the byte 0xE9 becomes %E9.
        if (b > 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += '%';
            out += Hex[b >> 4];
            out += Hex[b & 15];
        }
    }
    return out;
}

#ifdef __EMSCRIPTEN__

// The browser build has no curl: every download fails at once, as an unreachable server's would.
THttpClient::THttpClient(const std::string&, TKwBigMemoryStream& received, const THttpLimits& limits)
    : received_(received), limits_(limits), lastActivity_(std::chrono::steady_clock::now())
{
    static std::once_flag once;
    std::call_once(once,
                   [] { std::fprintf(stderr, "rukoplay: downloads are not in the browser build yet\n"); });
    // Ending in the constructor makes the first Poll report the end, so the component posts its
    // end handler as it would for a failed download.
    End(false);
}

THttpClient::~THttpClient() = default;

void THttpClient::End(bool succeeded)
{
    ended_ = true;
    succeeded_ = succeeded;
}

bool THttpClient::Poll()
{
    return true;
}

void THttpClient::Finish() {}

#else

THttpClient::THttpClient(const std::string& url, TKwBigMemoryStream& received, const THttpLimits& limits)
    : received_(received), limits_(limits), lastActivity_(std::chrono::steady_clock::now())
{
    InitCurlOnce();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    easy_ = easy;
    multi_ = multi;
    // Without both handles nothing is configured. End(false) marks the failure, so the first Poll
    // returns true at once without calling curl_multi_perform.
    if (!easy || !multi) {
        End(false);
        return;
    }
    // Every option must take: a libcurl that cannot limit the schemes must not fetch at all.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long{limits.MaxRedirects}) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long{limits.ConnectMs}) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long{limits.TotalMs}) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{limits.MaxBytes}) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // An error page is no download: nothing of its body is kept.
    ok = ok && curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_USERAGENT, "RukoPlayer") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THttpClient::OnBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &THttpClient::OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK;
    // Aborting must not wait for a name lookup still running in curl's resolver thread.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    ok = ok && curl_multi_add_handle(multi, easy) == CURLM_OK;
    // A failed setup ends the transfer here, so Poll never runs curl_multi_perform for it.
    if (!ok) End(false);
}

THttpClient::~THttpClient()
{
    // The easy handle is removed from the multi handle before both are cleaned up; destroying a
    // client mid-transfer aborts the transfer this way.
    if (multi_ && easy_) curl_multi_remove_handle(Multi(multi_), Easy(easy_));
    if (easy_) curl_easy_cleanup(Easy(easy_));
    if (multi_) curl_multi_cleanup(Multi(multi_));
}

size_t THttpClient::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<THttpClient*>(self);
    const size_t bytes = size * count;
    client->lastActivity_ = std::chrono::steady_clock::now();
    // Take MaxBytes at 16 MiB, with 16 MiB minus 100 bytes already stored. A 200-byte chunk then
    // exceeds the cap, so it is refused and overCap_ is set, and End discards everything received.
    if (client->received_.GetSize() + static_cast<int64_t>(bytes) > client->limits_.MaxBytes) {
        client->overCap_ = true;
        return 0; // curl ends the transfer with a write error
    }
    client->received_.Write(data, static_cast<int64_t>(bytes));
    return bytes;
}

size_t THttpClient::OnHeader(char*, size_t size, size_t count, void* self)
{
    static_cast<THttpClient*>(self)->lastActivity_ = std::chrono::steady_clock::now();
    return size * count;
}

void THttpClient::End(bool succeeded)
{
    ended_ = true;
    // overCap_ overrides the result curl reports, so a refused body never counts as a success.
    succeeded_ = succeeded && !overCap_;
    // A body over the cap is not kept in part, whether or not the server announced its size.
    if (overCap_) received_.Clear();
    if (multi_ && easy_) curl_multi_remove_handle(Multi(multi_), Easy(easy_));
}

bool THttpClient::IdleTooLong() const
{
    // Every header or body callback resets the clock. With IdleMs 30000, a transfer silent for
    // more than 30 s ends failed at the next Poll.
    return std::chrono::steady_clock::now() - lastActivity_ > std::chrono::milliseconds(limits_.IdleMs);
}

bool THttpClient::Poll()
{
    if (ended_) return true;
    int running = 0;
    if (curl_multi_perform(Multi(multi_), &running) != CURLM_OK) {
        End(false);
        return true;
    }
    int left = 0;
    // Only a CURLMSG_DONE message ends the transfer, and its result code decides success. With
    // FAILONERROR, an HTTP status of 400 or more is a failure.
    while (CURLMsg* msg = curl_multi_info_read(Multi(multi_), &left))
        if (msg->msg == CURLMSG_DONE) {
            End(msg->data.result == CURLE_OK);
            return true;
        }
    // The idle check runs after the messages, so a transfer that completed in this round is not
    // marked idle.
    if (IdleTooLong()) End(false);
    return ended_;
}

void THttpClient::Finish()
{
    while (!Poll()) {
        const auto idleLeft =
            std::chrono::milliseconds(limits_.IdleMs) - (std::chrono::steady_clock::now() - lastActivity_);
        // The wait is the idle time left plus one millisecond, kept within 1..100 ms. With 250 ms
        // left it waits 100 ms; once the idle time has passed it waits 1 ms, and the next Poll
        // ends the transfer.
        const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(idleLeft).count();
        curl_multi_poll(Multi(multi_), nullptr, 0, static_cast<int>(std::clamp<int64_t>(waitMs + 1, 1, 100)),
                        nullptr);
    }
}

#endif

} // namespace ruko
