// The message history from untrusted bytes: the format manager in the form of each save version
// (chosen by the first byte), and a message's data. A load either gives sound objects or raises;
// what loads is saved, read and saved again to the same bytes, shown, composed and committed to.
#include "base/error.h"
#include "io/bigstream.h"
#include "records/history.h"
#include "records/mesdata.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace ruko;

// Every page exists; every third command position holds a text with an expression.
class TAnyPages final : public THistoryPages
{
  public:
    bool Exists(const std::string& page) override { return !page.empty() && page[0] != 'x'; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t index, bool& loaded) override
    {
        loaded = index % 2 == 0;
        if (index % 3 != 0) return std::nullopt;
        return std::string("ab<RUBY VALUE=r>cd</RUBY>\r\ne<VAR NAME=\"v\">f<BR>ghijklmnop");
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string& page) override
    {
        if (page.size() > 1 && page[1] == 'x') RaiseError("unreadable");
        std::vector<std::pair<int32_t, std::string>> texts;
        for (int32_t i = 0; i < 30; i += 3) {
            bool loaded = false;
            texts.emplace_back(i, *ScenarioText(page, i, loaded));
        }
        return texts;
    }
};

std::vector<uint8_t> Saved(const TRukoHistoryFormatManager& formats)
{
    TKwBigMemoryStream s;
    formats.SaveToStream(s);
    return s.TakeBytes();
}

void Compose(TRukoNewMesData& data, TAnyPages& pages)
{
    TKwWord word;
    word.DefaultSize = 8;
    word.Width = 40;
    word.PageHeight = 30;
    TWdPageList out;
    data.Compose(word, out, true, &pages);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int32_t versions[] = {107, 112, 113, 123, 124, 134, 135, 144};
    if (size < 1) return 0;
    const int32_t version = versions[data[0] % 8];
    const bool messageData = data[0] & 8;
    TKwBigMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
    TAnyPages pages;
    if (messageData) {
        TRukoNewMesData loaded;
        try {
            loaded = TRukoNewMesData::ReadFromStream(in, version);
        } catch (const ERukoError&) {
            return 0;
        }
        if (loaded.Refs.Count() <= 64 && loaded.OldNames.size() <= 64) Compose(loaded, pages);
        return 0;
    }
    THistoryFormatList formats;
    try {
        formats = TRukoHistoryFormatManager::ReadFromStream(in, version);
    } catch (const ERukoError&) {
        return 0;
    }
    TRukoHistoryFormatManager manager;
    manager.Pages = &pages;
    manager.Commit(std::move(formats));
    if (!manager.Find(std::string())) std::abort();
    const std::vector<uint8_t> first = Saved(manager);
    TKwBigMemoryStream again(first);
    TRukoHistoryFormatManager reread;
    reread.LoadFromStream(again, 144);
    if (Saved(reread) != first) std::abort();
    for (int32_t i = 0; i < manager.Count() && i < 4; ++i) {
        const TRukoNewHistory& h = *manager.Items(i).History;
        TRukoNewMesData shown;
        const int64_t total = h.LineTotal();
        h.Show(total / 2, std::min<int64_t>(total, 8), shown);
        Compose(shown, pages);
    }
    // Loaded pending texts commit, and a new one is laid out with the loaded settings.
    for (int32_t i = 0; i < manager.Count() && i < 4; ++i) {
        TRukoNewHistory& h = *manager.Items(i).History;
        if (h.Layout.Width > 2000 || h.Layout.FontHeight > 512 || h.LineTotal() > 4096) return 0;
        manager.Commit(h.MesName);
    }
    manager.NoteText("m", THistorySize{40, 30}, "page", "v=1", 0, -1, 0, 3);
    manager.Commit("m");
    return 0;
}
