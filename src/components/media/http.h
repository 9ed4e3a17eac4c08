#pragma once
// The HTTP download: setting its source starts a GET of the URL (or of the URL another
// component holds, "!name"); the step that sees it end posts OnPlayEnd, failed or not. The
// received bytes are its data stream and, read as EUC-JP, its text. Nothing of a download is
// saved; a component that goes (deleted, replaced by a load, the player ending) aborts its
// transfer at once.
#include "components/component.h"
#include "components/httpclient.h"

#include <memory>
#include <string>

namespace ruko {

class TRukoHttp final : public TRukoComponent
{
  public:
    explicit TRukoHttp(TRukoBaseList* owner);
    ~TRukoHttp() override;

    TKwBigMemoryStream Received;
    std::string OnPlayEnd;
    THttpLimits Limits;

    uint8_t GetCompoType() const override { return LT_HTTP; }
    // Ignored while a transfer runs.
    void SetSource(const std::string& url);
    // The URL the last transfer was given.
    const std::string& GetSource() const { return url_; }
    bool IsTransferring() const { return Client != nullptr; }
    // The received text: CP932, its lines joined by SOH.
    std::string GetText() const;
    TKwBigStream* GetDataStream() override { return &Received; }
    int Step() override;

  protected:
    bool GetOwn(int id, TCustomParam& target) override;
    bool SetOwn(int id, const TCustomParam& source) override;

  private:
    // Declared after Received, which it writes into, so it goes first.
    std::unique_ptr<THttpClient> Client;
    std::string url_;
};

} // namespace ruko
