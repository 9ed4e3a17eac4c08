/*
 * Drives the HTTP download component. SetSource finds the URL, either given directly or read from
 * another component's data when it starts with '!'. It percent-encodes the URL and creates the
 * client, which writes into Received. Each Step polls the client, or waits for its end when the
 * owner asks for transfers to finish at once. It then drops the client and posts OnPlayEnd unless
 * termination was requested. GetText reads Received as EUC-JP, converts it to CP932 and joins its
 * lines with SOH.
 */
#include "components/http.h"

#include <algorithm>

#include "base/eucjp.h"
#include "base/globals.h"
#include "base/text.h"
#include "components/baselist.h"

namespace ruko {

TRukoHttp::TRukoHttp(TRukoBaseList* owner) : TRukoComponent(owner) {}

TRukoHttp::~TRukoHttp() = default;

void TRukoHttp::SetSource(const std::string& url)
{
    // A running transfer keeps its URL and its buffer; Received is cleared only when a new client
    // is about to be made.
    if (Client) return;
    Received.Clear();
    std::string target = url;
    if (!url.empty() && url.front() == '!') {
        // Another component's data (a downloaded text) names the URL; a trailing line break or
        // padding around it is no part of it.
        TRukoObject* other = Owner ? Owner->FindComponent(url.substr(1)) : nullptr;
        TKwBigStream* data = other ? other->GetDataStream() : nullptr;
        target.clear();
        if (data) {
            // The whole stream is read from offset 0 and the other component's position is
            // restored afterwards, so its own reads are not disturbed. A failed read (a negative
            // count) leaves an empty URL.
            std::string bytes(static_cast<size_t>(data->GetSize()), '\0');
            const int64_t position = data->GetPosition();
            data->SetPosition(0);
            bytes.resize(
                static_cast<size_t>(std::max<int64_t>(0, data->Read(bytes.data(), data->GetSize()))));
            data->SetPosition(position);
            target = std::string(TrimText(bytes));
        }
    }
    url_ = EncodeUrlBytes(target);
    Client = std::make_unique<THttpClient>(url_, Received, Limits);
}

std::string TRukoHttp::GetText() const
{
    const std::vector<uint8_t>& bytes = Received.Bytes();
    if (bytes.empty()) return std::string();
    const std::string text =
        EucJpToCp932(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::vector<std::string> lines = SplitLines(text);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        // SOH goes only between lines, so a text of three lines yields two separators.
        if (i) joined += SOH;
        joined += lines[i];
    }
    return joined;
}

int TRukoHttp::Step()
{
    if (!Client) return 0;
    // Headless runs wait for the end here, so the virtual clock sees every download take no time.
    if (Owner && Owner->FinishTransfersAtOnce)
        Client->Finish();
    else if (!Client->Poll())
        return 0;
    // Dropping the client makes IsTransferring false and lets SetSource start another download.
    // The end is posted whether the transfer succeeded or not.
    Client.reset();
    if (!TerminateRequested) Post(OnPlayEnd, PR_ONPLAYEND);
    return 0;
}

bool TRukoHttp::GetOwn(int id, TCustomParam& t)
{
    switch (id) {
    case PR_SOURCE:
        return t.SetStr(url_), true;
    case PR_TEXT:
        return t.SetStr(GetText()), true;
    case PR_ONPLAYEND:
        return t.SetStr(OnPlayEnd), true;
    default:
        return TRukoComponent::GetOwn(id, t);
    }
}

bool TRukoHttp::SetOwn(int id, const TCustomParam& v)
{
    switch (id) {
    case PR_SOURCE:
        return SetSource(v.GetStr()), true;
    case PR_ONPLAYEND:
        return OnPlayEnd = v.GetStr(), true;
    default:
        return TRukoComponent::SetOwn(id, v);
    }
}

} // namespace ruko
