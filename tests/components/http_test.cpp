/*
 * Tests the EUC-JP to CP932 text conversion, the URL byte encoding and the download component
 * against a local loop server. Each download test creates a TServer whose TLoopServer answers
 * paths through TestPage, then builds components with the fixture's Make. Download runs a transfer
 * headless: FinishTransfersAtOnce makes one list step carry it to its end. StepUntil instead steps
 * a window-style run with short sleeps until a condition holds. Ends counts the PR_ONPLAYEND
 * records the list's event log holds for one component, so tests can check that each transfer,
 * successful or failed, ends exactly once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "base/eucjp.h"
#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"
#include "components/componentkind.h"
#include "components/http.h"
#include "loopserver.h"

namespace ruko {
namespace {

using namespace std::chrono_literals;

// Each case pairs EUC-JP input with its expected CP932 output, and its name is printed on a
// mismatch; the cut-off cases expect a truncated trailing lead byte to be dropped rather than
// replaced.
TEST(EucJp, DecodesToCp932)
{
    // The fields are std::string rather than const char*, so the three-byte case built with an
    // explicit length keeps its embedded zero byte.
    struct TCase
    {
        const char* Name;
        std::string Euc;
        std::string Cp932;
    } cases[] = {
        {"ASCII, 0x80 and 0xFF pass", "ab\x80\xff", "ab\x80\xff"},
        {"a zero byte is a space", std::string("a\0b", 3), "a b"},
        {"kanji (JIS pairs)", "\xb0\xa1\xc6\xfc\xcb\xdc", "\x88\x9f\x93\xfa\x96\x7b"},
        {"first and last JIS rows", "\xa1\xa1\xfe\xfe", "\x81\x40\xef\xfc"},
        {"half-width kana", "\x8e\xb1\x8e\xdf", "\xb1\xdf"},
        {"a bad kana byte", "\x8e\x41z", "?z"},
        {"a pair outside JIS", "\xa1\x10z\x80", "?z\x80"},
        {"a lead byte cut off at the end", "a\xb0", "a"},
        {"a kana lead cut off at the end", "a\x8e", "a"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(EucJpToCp932(c.Euc), c.Cp932) << c.Name;
}

TEST(HttpUrl, BytesOutsidePrintableAsciiArePercentEncoded)
{
    // A space becomes %20 and each high byte becomes a percent sign with two upper-case hex
    // digits, while printable ASCII such as '?', '&', '=' and '~' passes unchanged.
    EXPECT_EQ(EncodeUrlBytes("http://h/a b?q=\x93\xfa&r=~"), "http://h/a%20b?q=%93%FA&r=~");
    // The explicit length of 4 keeps the leading NUL in the string; NUL, DEL (0x7F) and the line
    // feed all fall outside printable ASCII and are encoded.
    EXPECT_EQ(EncodeUrlBytes(std::string("x\0\x7f\n", 4)), "x%00%7F%0A");
}

// A component list with the download kind, whose events the tests read.
class THttpFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Tests talk to 127.0.0.1 only, never through a proxy of the environment.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(name);
        // The media kinds are registered with ComponentKinds() before any test calls
        // CreateComponent with LT_HTTP.
        RegisterMediaKinds(ComponentKinds());
        // TerminateRequested is a global that NoEndEventWhileThePlayerEnds sets; if a value left
        // set carried over, later tests would lose their end events.
        TerminateRequested = false;
    }
    void TearDown() override { TerminateRequested = false; }

    TRukoHttp& Make(const std::string& name)
    {
        // The cast relies on the LT_HTTP kind creating a TRukoHttp.
        auto* http = static_cast<TRukoHttp*>(list.CreateComponent(LT_HTTP));
        http->SetName(name);
        // Each component gets its own end command, which names it.
        http->OnPlayEnd = "end.rsb:" + name;
        // Short time-outs: the tests' failures come in well under a second.
        http->Limits.ConnectMs = 2000;
        http->Limits.IdleMs = 300;
        http->Limits.TotalMs = 10000;
        return *http;
    }
    int Ends(const TRukoHttp& http)
    {
        int n = 0;
        for (const TEventRecord& e : list.Events().Entries())
            n += e.Target == http.Handle && e.Code == PR_ONPLAYEND;
        return n;
    }
    std::string Text(TRukoObject& obj)
    {
        auto text = CreateParamByType(ptStr);
        // The component's text is read through a string parameter, which is the same route a
        // script takes to read the PR_TEXT property.
        obj.GetProperty(PR_TEXT, *text);
        return text->GetStr();
    }
    // Headless: the first step runs the transfer to its end.
    void Download(TRukoHttp& http, const std::string& url)
    {
        list.FinishTransfersAtOnce = true;
        http.SetSource(url);
        // The source setter alone starts the transfer, and the single step that follows must
        // finish it.
        EXPECT_TRUE(http.IsTransferring());
        list.Step();
        EXPECT_FALSE(http.IsTransferring());
    }
    // A window run: steps until `done` holds, 10 s at most.
    template <class F> bool StepUntil(F done)
    {
        list.FinishTransfersAtOnce = false;
        const auto end = std::chrono::steady_clock::now() + 10s;
        // The 5 ms sleep gives the server thread time to answer between steps, and the 10 s
        // deadline keeps a hung transfer from blocking the suite.
        while (!done() && std::chrono::steady_clock::now() < end) {
            list.Step();
            std::this_thread::sleep_for(5ms);
        }
        // done() is checked once more, so a condition that became true on the last step still
        // counts as success.
        return done();
    }

    TRukoBaseList list;
};

const std::string EucText = TestTextEucJp;
const std::string Cp932Text = TestTextCp932;

struct TServer
{
    // The handler captures this, so it can pass its own server to TestPage; it runs only when
    // requests arrive, after Server has been constructed.
    TLoopServer Server{[this](const std::string& path) { return TestPage(Server, path); }};
};

TEST_F(THttpFixture, DownloadsEucJpTextAndPostsItsEndOnce)
{
    TServer s;
    TRukoHttp& http = Make("h");
    Download(http, s.Server.Url("/text"));
    EXPECT_EQ(Text(http), Cp932Text);
    // Received holds the raw EUC-JP bytes, so its size matches the EUC-JP text, while PR_TEXT
    // gives the converted CP932 form.
    EXPECT_EQ(http.Received.GetSize(), static_cast<int64_t>(EucText.size()));
    EXPECT_EQ(Ends(http), 1);
    // An extra step after the end posts no second end event.
    list.Step();
    EXPECT_EQ(Ends(http), 1);
    // An empty download reads as "", and a failed one ends all the same.
    Download(http, s.Server.Url("/missing"));
    EXPECT_EQ(Text(http), "");
    EXPECT_EQ(http.Received.GetSize(), 0);
    EXPECT_EQ(Ends(http), 2);
}

TEST_F(THttpFixture, ABangSourceDownloadsTheUrlAnotherComponentReceived)
{
    TServer s;
    TRukoHttp& first = Make("first");
    // The /next page serves a URL as text, which the second component then takes as its source.
    Download(first, s.Server.Url("/next"));
    TRukoHttp& second = Make("second");
    Download(second, "!first");
    // The received URL without its padding and line break.
    EXPECT_EQ(second.GetSource(), s.Server.Url("/text"));
    EXPECT_EQ(Text(second), Cp932Text);
    // A name without a component (or one without data) gives the empty URL, which fails.
    TRukoHttp& third = Make("third");
    Download(third, "!nobody");
    EXPECT_EQ(third.GetSource(), "");
    EXPECT_EQ(Ends(third), 1);
}

TEST_F(THttpFixture, FollowsFiveRedirectsAndNoMoreNorToOtherSchemes)
{
    TServer s;
    TRukoHttp& http = Make("h");
    // Five redirects are allowed; with /hop/6 the sixth is refused, so nothing is kept but the
    // transfer still ends.
    Download(http, s.Server.Url("/hop/5"));
    EXPECT_EQ(Text(http), Cp932Text);
    Download(http, s.Server.Url("/hop/6"));
    EXPECT_EQ(http.Received.GetSize(), 0);
    EXPECT_EQ(Ends(http), 2);

    // A redirect to a local file is refused: its bytes never reach the script.
    const std::string secret = std::string(RUKO_BINARY_DIR) + "/http_test_secret.txt";
    std::ofstream(secret) << "secret";
    Download(http, s.Server.Url("/file" + secret));
    EXPECT_EQ(http.Received.GetSize(), 0);
    Download(http, "file://" + secret);
    EXPECT_EQ(http.Received.GetSize(), 0);
    EXPECT_EQ(Ends(http), 4);
    std::remove(secret.c_str());
}

TEST_F(THttpFixture, ABodyOverTheCapIsNotKept)
{
    TServer s;
    TRukoHttp& http = Make("h");
    // With a cap of 4096, both the body whose size is announced and the unsized one are dropped
    // once they pass the cap.
    http.Limits.MaxBytes = 4096;
    for (const char* path : {"/big", "/big-unsized"}) {
        Download(http, s.Server.Url(path));
        EXPECT_EQ(http.Received.GetSize(), 0) << path;
    }
    EXPECT_EQ(Ends(http), 2);
    // A cap equal to the 5000 bytes the unsized body delivers keeps the whole body.
    http.Limits.MaxBytes = 5000;
    Download(http, s.Server.Url("/big-unsized"));
    EXPECT_EQ(http.Received.GetSize(), 5000);
}

TEST_F(THttpFixture, ASilentServerEndsTheTransferAfterTheIdleTime)
{
    TServer s;
    TRukoHttp& http = Make("h");
    const auto start = std::chrono::steady_clock::now();
    // /stall sends five bytes and then goes quiet; the 300 ms idle limit from Make ends the
    // transfer.
    Download(http, s.Server.Url("/stall"));
    // Well before the server's 20 s of silence end; what came stays.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(http.Received.GetSize(), 5);
    EXPECT_EQ(Ends(http), 1);
}

TEST_F(THttpFixture, TextMidTransferStopsAtTheLastWholeCharacterAndDeletionAbortsAtOnce)
{
    TServer s;
    TRukoHttp& http = Make("h");
    // A 30 s idle limit keeps the stalled transfer alive for the whole test.
    http.Limits.IdleMs = 30000;
    list.FinishTransfersAtOnce = false;
    http.SetSource(s.Server.Url("/stall"));
    ASSERT_TRUE(StepUntil([&] { return http.Received.GetSize() == 5; }));
    EXPECT_TRUE(http.IsTransferring());
    // Only the complete characters among the five received bytes are converted; the trailing byte
    // of a character that has not fully arrived is held back.
    EXPECT_EQ(Text(http), "\x93\xfa\x96\x7b");
    // A busy component takes no new source.
    http.SetSource(s.Server.Url("/text"));
    EXPECT_EQ(http.GetSource(), s.Server.Url("/stall"));
    // Deleting it closes the connection in the same frame: the server sees the client go.
    const TComponentHandle handle = http.Handle;
    list.FindComponent("h")->Delete();
    list.Step();
    EXPECT_EQ(list.Resolve(handle), nullptr);
    EXPECT_TRUE(StepUntil([&] { return s.Server.ClosedByClient() == 1; }));
}

TEST_F(THttpFixture, ALoadedListReplacingTheRunningOneAbortsItsDownloads)
{
    TServer s;
    TKwBigMemoryStream saved;
    // The list is saved before "h" exists, so loading this record later replaces the list with one
    // that has no download.
    list.SaveToStream(saved);
    saved.SetPosition(0);
    TRukoHttp& http = Make("h");
    http.Limits.IdleMs = 30000;
    list.FinishTransfersAtOnce = false;
    http.SetSource(s.Server.Url("/stall"));
    ASSERT_TRUE(StepUntil([&] { return http.Received.GetSize() == 5; }));
    // Loading must abort the running transfer; the server then sees the client close.
    list.LoadFromStream(saved, 144);
    EXPECT_EQ(list.FindComponent("h"), nullptr);
    EXPECT_TRUE(StepUntil([&] { return s.Server.ClosedByClient() == 1; }));
}

TEST_F(THttpFixture, NoEndEventWhileThePlayerEnds)
{
    TServer s;
    TRukoHttp& http = Make("h");
    // While the player is ending, a finished transfer posts no end event.
    TerminateRequested = true;
    Download(http, s.Server.Url("/text"));
    EXPECT_EQ(Ends(http), 0);
}

TEST_F(THttpFixture, TheRecordHoldsNeitherBytesNorTransfer)
{
    TServer s;
    TRukoHttp& http = Make("h");
    Download(http, s.Server.Url("/text"));
    TKwBigMemoryStream saved;
    list.SaveToStream(saved);
    saved.SetPosition(0);
    TRukoBaseList loaded;
    // Loading the record neither keeps the received bytes nor restarts the transfer, so the server
    // counts only the first connection.
    loaded.LoadFromStream(saved, 144);
    auto* back = dynamic_cast<TRukoHttp*>(loaded.FindComponent("h"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Received.GetSize(), 0);
    EXPECT_FALSE(back->IsTransferring());
    EXPECT_EQ(s.Server.Connections(), 1);
}

} // namespace
} // namespace ruko
