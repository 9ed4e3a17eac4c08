// The component list's save record: any bytes either load completely or raise, never crash, hang
// or leave a half-loaded list; what loads saves and loads again to the same bytes, and settles
// after the load (message windows lay their text out again).
#include "archive/vrfiles.h"
#include "base/error.h"
#include "base/text.h"
#include "cinema/cinema.h"
#include "cinema/filmtext.h"
#include "cinema/motion.h"
#include "components/baselist.h"
#include "components/componenthost.h"
#include "components/componentkind.h"
#include "components/images.h"
#include "components/label.h"
#include "components/message.h"
#include "components/textbox.h"
#include "graphics/brom.h"
#include "graphics/bromcache.h"
#include "io/bigstream.h"
#include "records/history.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// The picture every saved source names: "a.brm", two 4 × 3 frames, so loaded images and tiles
// show frames and restore their saved frame index.
ruko::TBromCollection& Pictures()
{
    using namespace ruko;
    static TBromCollection* cache = [] {
        TBromFrameList list(0);
        for (int i = 0; i < 2; ++i) {
            TBromFrame& frame = list.AddFrame();
            frame.Picture = TPicture(4, 3, 24);
            frame.Picture.Fill(uint32_t(0x102030 * (i + 1)));
        }
        TKwBigMemoryStream out;
        list.SaveToStream(out, bcZlib, 90);
        auto bytes = std::make_shared<std::vector<uint8_t>>(out.TakeBytes());
        TBromFileSource source;
        source.Exists = [](const std::string& name) { return LowerCaseText(name) == "a.brm"; };
        source.Load = [bytes](const std::string&) { return *bytes; };
        return new TBromCollection(source, 0);
    }();
    return *cache;
}

// The film every saved cinema names: "a.rmt", a box and a particle emitter showing "a.brm",
// found through a file manager over a private folder (so no saved name reaches other files).
void InstallFilms()
{
    using namespace ruko;
    static TVrFileManager files;
    std::string folder = (std::filesystem::temp_directory_path() / "fuzz_components_save_XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    TKwBigMemoryStream film;
    WriteFilmData(film, FilmFromText("film RukoCinema 111\nWidth 16\nHeight 12\ntrack box\nLength 30\n"
                                     "StartWidth 4\nStartHeight 4\nEndWidth 4\nEndHeight 4\n"
                                     "track particle\nLength 40\nFileName \"a.brm\"\nMotionKind 2\n"
                                     "StartWidth 16\nStartHeight 12\nEndWidth 16\nEndHeight 12\n"
                                     "StartParam1 1\nEndParam1 1\nStartParam2 1.2\nEndParam2 1.2\n",
                                     "a.txt"));
    film.SaveToFile(folder + "/a.rmt");
    files.SetBaseFolder(folder + "/");
    FileManager = &files;
}

// What the loaded components ask of the run: the picture and the films above, the histories.
class TFuzzHost final : public ruko::TComponentHost
{
  public:
    ruko::TRukoHistoryFormatManager* Formats = nullptr;

    bool FileExists(const std::string& name) override { return ruko::FileManager->Exists(name); }
    std::vector<uint8_t> LoadFile(const std::string& name) override
    {
        return ruko::FileManager->LoadFile(name);
    }
    ruko::TBromCollection* Pictures() override { return &::Pictures(); }
    std::unique_ptr<ruko::TRukoMotion> MakeMotion(ruko::TRukoControl& control,
                                                  const std::string& file) override
    {
        return ruko::MakeFilmMotion(control, file);
    }
    ruko::TRukoHistoryFormatManager* Histories() override { return Formats; }
};

TFuzzHost& Host()
{
    static TFuzzHost host;
    return host;
}

// Every page exists and every text insert a message or a history line refers to is one text.
class TSamePages final : public ruko::THistoryPages
{
  public:
    static constexpr const char* Text = "ab<RUBY VALUE=r>c</RUBY><CLEAR>d<A HREF=x>e</A><BR>f<CLEAR>g";
    bool Exists(const std::string&) override { return true; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t, bool&) override { return Text; }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string&) override
    {
        std::vector<std::pair<int32_t, std::string>> texts;
        for (int32_t i = 0; i < 8; ++i)
            texts.emplace_back(i, Text);
        return texts;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ruko;
    static const bool ready = [] {
        RegisterPictureKinds(ComponentKinds());
        RegisterControlKinds(ComponentKinds());
        RegisterTextKinds(ComponentKinds());
        RegisterCinemaKinds(ComponentKinds());
        static TRukoHistoryFormatManager formats;
        static TSamePages pages;
        formats.Pages = &pages;
        Host().Formats = &formats;
        InstallFilms();
        return true;
    }();
    (void)ready;
    if (size < 1) return 0;
    // Sounds, timers, motions and effects load too; without media managers no sound ever starts.
    static const bool kinds =
        (RegisterMediaKinds(ComponentKinds()), RegisterEffectKinds(ComponentKinds()), true);
    (void)kinds;
    // The first byte picks the save version, so the old layouts are explored too.
    const int32_t version = 100 + data[0] % 51;
    // Big screens are valid but only slow the search down: their surfaces are all the same.
    if (size >= 9) {
        int64_t width = data[1] | data[2] << 8, height = data[5] | data[6] << 8;
        if (data[3] || data[4] || data[7] || data[8] || width * height > 128 * 128) return 0;
    }
    TKwBigMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
    TRukoBaseList list(nullptr, &Host());
    try {
        list.LoadFromStream(in, version);
    } catch (const ERukoError&) {
        if (!list.Items().empty()) std::abort(); // a failed load must leave the list as it was
        return 0;
    }
    TKwBigMemoryStream first;
    list.SaveToStream(first);
    first.SetPosition(0);
    TRukoBaseList again(nullptr, &Host());
    again.LoadFromStream(first, 150);
    TKwBigMemoryStream second;
    again.SaveToStream(second);
    if (first.Bytes() != second.Bytes()) std::abort();
    for (TRukoObject* obj : std::vector<TRukoObject*>(again.Items()))
        obj->RestoreAfterLoad();
    again.Paint();
    again.InputStep(15);
    again.Step();
    return 0;
}
