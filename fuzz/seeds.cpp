// Writes the seed corpus of every fuzz target: small files made by our own writers, each shaped
// as its target reads its input. Usage: make_fuzz_seeds CORPUS-FOLDER (fuzz/corpus). Findings are
// added to the same folders by hand, under names beginning "finding-".
#include "../tests/graphics/brom_test_support.h"
#include "archive/header.h"
#include "archive/standalone.h"
#include "archive/vrarchive.h"
#include "base/fileio.h"
#include "base/globals.h"
#include "cinema/cinema.h"
#include "cinema/filmtext.h"
#include "components/baselist.h"
#include "components/box.h"
#include "components/cglabel.h"
#include "components/componentkind.h"
#include "components/fire.h"
#include "components/gauge.h"
#include "components/http.h"
#include "components/images.h"
#include "components/label.h"
#include "components/labellist.h"
#include "components/listbox.h"
#include "components/mapareas.h"
#include "components/mapimage.h"
#include "components/message.h"
#include "components/particle.h"
#include "components/prevmenu.h"
#include "components/propmotion.h"
#include "components/slider.h"
#include "components/sound.h"
#include "components/textbox.h"
#include "components/tile.h"
#include "components/timer.h"
#include "components/video.h"
#include "components/wave.h"
#include "engine/project.h"
#include "engine/runhost.h"
#include "engine/savedata.h"
#include "engine/scenario.h"
#include "fuzz_game_support.h"
#include "graphics/bmp.h"
#include "graphics/brom.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"
#include "platform/hostenv.h"
#include "platform/windowplace.h"
#include "records/dbmanager.h"
#include "records/history.h"
#include "records/mesdata.h"
#include "shell/recent.h"
#include "words/kwword.h"
#include "words/packfonts.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace ruko;

namespace {

// Corpus folder taken from the first argument. main sets it before any seed is written, and every
// seed path is built under it.
std::string Root;
// Number of Seed calls made, printed at the end of main.
int Written = 0;

// Writes one seed as Root/target/seed-name, creating the target's folder first if needed. For
// example, Seed("fuzz_bmp", "24bit", …) writes Root/fuzz_bmp/seed-24bit. The "seed-" prefix keeps
// these files apart from the "finding-" files added to the same folders by hand.
void Seed(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(Root + "/" + target);
    std::string path = Root + "/" + target + "/seed-" + name;
    // A failed write is reported on stderr, and the run goes on to the next seed.
    if (!WriteHostFileAtomic(path,
                             std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
    ++Written;
}

// Copies the characters of text byte for byte, with no conversion and no terminating zero.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Puts the head bytes before the body: Prefixed({0, 5}, {'a', 'b'}) gives {0, 5, 'a', 'b'}. The
// head carries the selector or option bytes that a target reads ahead of the record proper.
std::vector<uint8_t> Prefixed(std::initializer_list<uint8_t> head, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out(head);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Builds a three-member archive in memory and returns its saved bytes. Each member holds the same
// 14 bytes of text.
std::vector<uint8_t> Archive()
{
    TVrFileCollection archive;
    const std::string text = "hello, archive";
    for (const char* name : {"ruko.rpb", "pic\\a.brm", "main.rsb"}) {
        TVrFile& file = archive.AddMemoryFile(name);
        file.Data->Write(text.data(), int64_t(text.size()));
        // The member's stream is rewound after the write, so its position is back at byte 0 when
        // the archive is saved.
        file.Data->SetPosition(0);
        // Size and Stored are set by hand to match the 14 bytes just written.
        file.Size = int64_t(text.size());
        file.Stored = true;
    }
    TKwBigMemoryStream stream;
    archive.SaveToStream(stream);
    return stream.TakeBytes();
}

// A save file as the player writes it: a status with a persistent variable and table, a slot
// and a "save:" file.
void SaveFileSeeds()
{
    // A variable marked Persistent and one table with a field give the status record something of
    // each kind to write.
    TParamCollection store;
    store.AddVariable(1, "kept").Persistent = 1;
    TDBManager tables;
    tables.CreateTable("scores", true);
    tables.ActiveTable()->Fields.AddField("points", 1, 0);
    TVrFileCollection archive;
    // Each member's data is replaced by a memory stream that takes ownership of the given bytes.
    auto add = [&](const std::string& name, std::vector<uint8_t> bytes) {
        archive.AddMemoryFile(name).Data = std::make_unique<TKwBigMemoryStream>(std::move(bytes));
    };
    TRukoReadList marks;
    // The mark for page 0 is committed and the one for page 1 is left pending, so the status
    // record is written with both kinds of mark.
    marks.SetPending("m", "main.rsb", 0, 3);
    marks.Commit("m");
    marks.SetPending("m", "main.rsb", 1, 3);
    add(StatusMemberName, WriteStatusRecord(store, &marks, &tables, true));
    // The slot record is given as literal bytes rather than through a writer.
    add("GAMESAVEDATA1", {144, 0, 0, 0, 5, 0, 0, 0, 'f', 'i', 'r', 's', 't', 0, 0, 0, 0, 0, 0, 0, 0});
    add("save:notes.txt", {'n', 'o', 't', 'e'});
    TKwBigMemoryStream stream;
    archive.SaveToStream(stream);
    // The three members are saved as one archive, and that archive is the save-file target's whole
    // input.
    Seed("fuzz_save_file", "status-slot-file", stream.TakeBytes());
}

void ArchiveSeeds()
{
    SaveFileSeeds();
    // One archive is seeded for both the directory target and the CRC target.
    std::vector<uint8_t> archive = Archive();
    Seed("fuzz_archive_directory", "three-members", archive);
    Seed("fuzz_archive_crc", "three-members", archive);
    // A "player" of a few bytes with the archive and its trailer behind it.
    TTempFolder temp;
    std::string folder = temp.Path();
    std::string standalone;
    // Both source files go into the temporary folder, and WriteStandaloneTitle runs only if both
    // writes succeeded.
    const bool written =
        WriteHostFileAtomic(folder + "/player", "#!/bin/sh\nexit 0\n") &&
        WriteHostFileAtomic(folder + "/game.dat",
                            std::string_view(reinterpret_cast<const char*>(archive.data()), archive.size()));
    if (written) WriteStandaloneTitle(folder + "/player", folder + "/game.dat", folder + "/standalone");
    // Either failure skips only the trailer seed; the save-file and archive seeds are already
    // written by then.
    if (!written || !ReadHostFile(folder + "/standalone", standalone)) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot build a standalone title in %s\n", folder.c_str());
        return;
    }
    // The seed is the joined file exactly as read back from disk.
    Seed("fuzz_archive_trailer", "standalone", std::vector<uint8_t>(standalone.begin(), standalone.end()));
}

// A 5 by 3 picture in which red grows with x (0 to 200 in steps of 50), green grows with y (0, 90,
// 180) and blue stays at 200. Pixel (4, 2) is (200, 180, 200). Each colour goes through
// ColorToPixel, so the same pattern can be built at 8 or 24 bits.
TPicture Sample(int bits)
{
    TPicture picture(5, 3, bits);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.SetPixel(x, y, picture.ColorToPixel(RgbColor(uint8_t(x * 50), uint8_t(y * 90), 200)));
    return picture;
}

void PictureSeeds()
{
    // The BMP target gets a whole 24-bit file as EncodeBmp24 writes it.
    Seed("fuzz_bmp", "24bit", EncodeBmp24(Sample(24)));

    // The binary container: byte 0 the load options, byte 1 the version index, then what follows
    // the magic.
    const int versions[] = {0, 99, 100, 101, 102, 103, 104, 105};
    // One 4 by 2 frame at 24 bits with a single layer of eight row values, shared by every version
    // built below.
    test::TFrameSpec frame;
    frame.Width = 4;
    frame.Height = 2;
    frame.Bits = 24;
    test::TLayerSpec layer;
    layer.Data = test::Rows24(4, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1, 2, 3, 4});
    frame.Layers.push_back(layer);
    // Only indexes 2, 5 and 7 are built, which are versions 100, 103 and 105. The seed's second
    // byte is the index, not the version: index 5 gives the name "v103" and the head {0, 5}.
    for (int index : {2, 5, 7}) {
        std::vector<uint8_t> file = test::BuildBinary(versions[index], test::THeaderSpec{}, {frame});
        // Drops the first seven bytes of the built file, so the target is given only what follows
        // them.
        file.erase(file.begin(), file.begin() + 7);
        // Each version is seeded twice over the same bytes, once with option byte 0 and once with
        // 4 | 16, which is 20.
        Seed("fuzz_brom", "v" + std::to_string(versions[index]), Prefixed({0, uint8_t(index)}, file));
        Seed("fuzz_brom", "v" + std::to_string(versions[index]) + "-converted",
             Prefixed({4 | 16, uint8_t(index)}, file));
    }

    // The XML container as the target takes it: the document uncompressed behind its length.
    for (int bits : {8, 24}) {
        TBromFrameList list;
        TBromFrame& f = list.AddFrame();
        f.Picture = Sample(bits);
        TKwBigMemoryStream stream;
        // The 8-bit picture is saved uncompressed and the 24-bit one with zlib. Either way, the
        // document is inflated back out of the saved form below.
        list.SaveToStream(stream, bits == 8 ? bcNone : bcZlib, 70);
        std::vector<uint8_t> saved = stream.TakeBytes();
        // Bytes 8 to 11 are read as a little-endian 32-bit count of packed bytes starting at
        // offset 12. The bytes 10 02 00 00 give 0x210, which is 528.
        uint32_t packed = saved[8] | saved[9] << 8 | saved[10] << 16 | uint32_t(saved[11]) << 24;
        // Leaves 65536 bytes of room; uncompress sets length to the number of bytes it actually
        // wrote.
        std::vector<uint8_t> document(1 << 16);
        uLongf length = uLongf(document.size());
        // A document that fails to inflate, or that fills all 65536 bytes and so cannot fit a
        // two-byte length, is left out, and the loop moves on to the next depth.
        if (uncompress(document.data(), &length, saved.data() + 12, packed) != Z_OK || length > 0xFFFF)
            continue;
        // The length goes low byte first, so a 300-byte document gives {0, 44, 1}.
        std::vector<uint8_t> seed = {0, uint8_t(length), uint8_t(length >> 8)};
        seed.insert(seed.end(), document.begin(), document.begin() + long(length));
        // Whatever follows the packed document in the saved file is kept unchanged after the
        // inflated copy.
        seed.insert(seed.end(), saved.begin() + 12 + packed, saved.end());
        Seed("fuzz_bromxml", std::to_string(bits) + "bit", seed);
    }
}

// A page whose text insert at position 3 is the message seeds' paged text.
class TMessageSeedPages final : public THistoryPages
{
  public:
    // The two <CLEAR> tags cut this text into three pieces: the ruby falls in the first and the
    // link in the second.
    static constexpr const char* Text = "ab<RUBY VALUE=r>c</RUBY><CLEAR>d<A HREF=x>e</A><BR>f<CLEAR>g";
    // Every page name is reported present, and every scenario text is this same markup, whatever
    // page or position is asked for.
    bool Exists(const std::string&) override { return true; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t, bool&) override { return Text; }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string&) override
    {
        // The single insert sits at position 3, the same position InsertText asks for further
        // down.
        return {{3, Text}};
    }
};

void ComponentSeeds()
{
    // A 16 by 12 list holding a box with a child box inside it and a cabinet, all saved as one
    // record.
    TRukoBaseList list;
    list.SetSize(16, 12);
    auto* box = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
    box->SetName("box");
    box->SetBounds(1, 2, 8, 6);
    auto* child = static_cast<TRukoBox*>(list.CreateComponent(LT_BOX));
    child->SetName("child");
    child->SetParent(box);
    TRukoObject* cabinet = list.CreateComponent(LT_CABINET);
    cabinet->SetName("cab");
    TKwBigMemoryStream stream;
    list.SaveToStream(stream);
    // The leading 50 matches the "v150" in each of these component seed names.
    Seed("fuzz_components_save", "boxes-v150", Prefixed({50}, stream.TakeBytes()));

    // Images and tiles naming the fuzz target's own picture "a.brm", one inside the other.
    RegisterPictureKinds(ComponentKinds());
    TRukoBaseList pictures;
    pictures.SetSize(16, 12);
    auto* image = static_cast<TRukoImages*>(pictures.CreateComponent(LT_IMAGES));
    image->SetName("img");
    image->Source = "a.brm";
    // Frame, remaining time, zoom, angle, blur and repeat are each set, so every one of them has a
    // value in the saved record.
    image->FrameIndex = 1;
    image->Remaining = 40;
    image->ZoomX = 1.5L;
    image->Angle = 0.5L;
    image->BlurSpan = 30;
    image->BlurDelay = 90;
    image->RepeatFlag = true;
    auto* tile = static_cast<TRukoTile*>(pictures.CreateComponent(LT_TILE));
    tile->SetName("tile");
    tile->SetParent(image);
    tile->Source = "a.brm";
    tile->SetBounds(0, 0, 12, 9);
    // The distance and a scroll that is negative on one axis put signed values into the tile's
    // record.
    tile->SetDistance(3, 2);
    tile->SetScroll(-5, 7);
    TKwBigMemoryStream images;
    pictures.SaveToStream(images);
    Seed("fuzz_components_save", "images-v150", Prefixed({50}, images.TakeBytes()));
    // A map image on the same picture, closing (its map file is not there: no areas).
    TRukoBaseList maps;
    maps.SetSize(16, 12);
    auto* map = static_cast<TRukoMapImage*>(maps.CreateComponent(LT_MAPIMG));
    map->SetName("map");
    map->Source = "a.brm";
    map->HoverSource = "a.brm";
    map->MapSource = "m.map";
    map->Brightness = 128;
    map->OnSelect = "p.rsb:select";
    map->RClickScrapFlag = true;
    map->CloseState = TRukoMapImage::Closing;
    TKwBigMemoryStream mapStream;
    maps.SaveToStream(mapStream);
    Seed("fuzz_components_save", "mapimage-v150", Prefixed({50}, mapStream.TakeBytes()));
    // A sound, a movie, a timer and a property motion (no media managers: they only store).
    // A turned, zoomed label playing no motion and a glyph-picture caption on "a.brm" inside it.
    RegisterTextKinds(ComponentKinds());
    TRukoBaseList labels;
    labels.SetSize(16, 12);
    auto* label = static_cast<TRukoLabel*>(labels.CreateComponent(LT_LABEL));
    label->SetName("label");
    label->FontName = "Pix";
    label->LineSpace = 2;
    label->HAlign = HA_CENTER;
    label->FlipH = true;
    label->Angle = 0.5L;
    label->ZoomX = 2;
    label->Source = "walk.rmt";
    label->Lines = {"AB", "C"};
    auto* glyphs = static_cast<TRukoCGLabel*>(labels.CreateComponent(LT_CGLABEL));
    glyphs->SetName("digits");
    glyphs->SetParent(label);
    glyphs->Source = "a.brm";
    // The caption text mixes digits found in MapText with an x that is not in it, plus a CRLF line
    // break.
    glyphs->Text = "1x2\r\n3";
    glyphs->MapText = "0123456789";
    glyphs->GlyphWidth = 2;
    glyphs->LineSpace = -1;
    glyphs->Alpha = 300;
    TKwBigMemoryStream labelStream;
    labels.SaveToStream(labelStream);
    Seed("fuzz_components_save", "labels-v150", Prefixed({50}, labelStream.TakeBytes()));
    // A shown edit with a selection and a read-only memo that wraps, right-aligned.
    RegisterTextKinds(ComponentKinds());
    TRukoBaseList texts;
    texts.SetSize(16, 12);
    auto* edit = texts.CreateComponent(LT_EDIT)->AsControl()->AsTextBox();
    edit->SetName("edit");
    edit->SetVisible(true);
    edit->SetText(std::string("a\x82\xA0") + 'b'); // a, one double-byte character, b
    edit->NotifyCommand = "on.rsb";
    edit->ImeMode = 5;
    auto* memo = texts.CreateComponent(LT_MEMO)->AsControl()->AsTextBox();
    memo->SetName("memo");
    // The memo's text holds a space and a CRLF, so both wrapping and a second line come into play.
    memo->SetText("one two\r\nthree");
    memo->HAlign = HA_RIGHT;
    memo->ReadOnly = true;
    memo->SetPaused(true);
    TKwBigMemoryStream textStream;
    texts.SaveToStream(textStream);
    Seed("fuzz_components_save", "textboxes-v150", Prefixed({50}, textStream.TakeBytes()));
    // Boxes saved mid-way, as a player saves them: a focused edit composing over what was
    // selected (the save keeps the text without the composition), drawn underlined and struck out
    // in a negative height on no background; a memo of CP932 lines selected across a line break,
    // scrolled, centred, with its notify command, and an empty read-only memo inside it.
    TRukoBaseList midway;
    midway.SetSize(16, 12);
    auto* composing = midway.CreateComponent(LT_EDIT)->AsControl()->AsTextBox();
    composing->SetName("composing");
    // The two boxes split the 16 by 12 list between them: the edit takes rows 0 to 5 and the memo
    // below it takes rows 6 to 11.
    composing->SetBounds(0, 0, 16, 6);
    composing->SetVisible(true);
    composing->FontName = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E"; // ＭＳ ゴシック
    composing->FontHeight = -5;
    composing->FontStyle = 4 | 8;
    composing->FontColor = 0x0000FF;
    composing->Color = -1;
    composing->SetText("\x93\xFA\x96\x7B"
                       "ab"); // 日本ab, of which 本a is replaced
    midway.InputStep(15);
    // The text's bytes are: first character 0 to 1, second 2 to 3, a at 4, b at 5. The range 2 to
    // 5 therefore covers the second character and a, leaving the first character and b, which is
    // what the check below expects.
    composing->SetSelection(2, 5);
    composing->SetComposition("\x82\xC9\x82\xD9\x82\xF1", 1, 2); // に[ほん]
    // The check only warns; the seed is written even if the edit is not composing as expected.
    if (composing->Composition().empty() || composing->Text() != "\x93\xFA"
                                                                 "b")
        std::fprintf(stderr, "make_fuzz_seeds: the edit is not composing over its selection\n");
    auto* selecting = midway.CreateComponent(LT_MEMO)->AsControl()->AsTextBox();
    selecting->SetName("selecting");
    selecting->SetBounds(0, 6, 16, 6);
    selecting->SetText("one\r\n\x93\xFA\x96\x7B\x8C\xEA\r\n\r\ntwo three four\r\n");
    selecting->SetSelection(2, 9);
    selecting->ScrollTo(1);
    selecting->HAlign = HA_CENTER;
    selecting->NotifyCommand = "on.rsb:memo";
    selecting->ImeMode = 0;
    auto* empty = midway.CreateComponent(LT_MEMO)->AsControl()->AsTextBox();
    empty->SetName("empty");
    // The empty memo is parented to the selecting memo, so the saved list nests one text box
    // inside another.
    empty->SetParent(selecting);
    empty->ReadOnly = true;
    TKwBigMemoryStream midwayStream;
    midway.SaveToStream(midwayStream);
    Seed("fuzz_components_save", "textboxes-midway-v150", Prefixed({50}, midwayStream.TakeBytes()));
    Seed("fuzz_input_script", "text-lines",
         Bytes("0 click 10 10\n10 text \"a \\\"b\\u{65E5}\" # typed\n"
               "20 compose \"\xE3\x81\xAB\" 1 -1\n30 clipboard \"x\\ny\"\n"));
    // UTF-8 sequences of one to four bytes, ending in 0xFF, a byte that is never valid in UTF-8,
    // so the target's dropping conversion meets both kinds of input.
    Seed("fuzz_text_convert", "mixed", Bytes("a\xC3\xA9\xF0\x9F\x98\x80\xE3\x82\xA2\xE6\x97\xA5\xFF"));
    Seed("fuzz_edit_session", "typing",
         {0, 0, 0, 2, 3,   'a', 'b', 'c', 1, 2, 5, 'x', 'y', 0xEF, 0xBD, 0x9E, 1,  1, 8,
          1, 0, 3, 3, 'a', 'b', 'c', 1,   0, 0, 0, 2,   0,   0,    0,    1,    11, 1, 15});
    // A sound, a timer and a property motion (no media managers: the sound only stores).
    RegisterMediaKinds(ComponentKinds());
    TRukoBaseList media;
    media.SetSize(16, 12);
    auto* sound = static_cast<TRukoSound*>(media.CreateComponent(LT_SOUND));
    sound->SetName("bgm");
    sound->SetSource("bgm.ogg");
    sound->Playback.Repeat = true;
    sound->RepeatPos = 400;
    sound->Playback.OnPlayEnd = "end.rsb";
    auto* movie = static_cast<TRukoVideo*>(media.CreateComponent(LT_VIDEO));
    movie->SetName("op");
    movie->SetSource("op.mpg");
    movie->Overlay = false;
    movie->Playback.OnPlayEnd = "end.rsb";
    movie->IdleCommand = "idle.rsb";
    auto* timer = static_cast<TRukoTimer*>(media.CreateComponent(LT_TIMER));
    timer->SetName("tick");
    timer->Interval = 300;
    timer->OnNotify = "tick.rsb";
    auto* motion = static_cast<TRukoPropMotion*>(media.CreateComponent(LT_PROPMOTION));
    motion->SetName("move");
    // The motion targets the sound created above by name, and an elapsed 250 of a 1000 duration
    // saves it a quarter of the way through.
    motion->TargetName = "bgm";
    motion->PropId = PR_VOLUME;
    motion->TargetValue = 500;
    motion->Duration = 1000;
    motion->Elapsed = 250;
    // A download saves the base record alone (neither its bytes nor its handler).
    auto* download = static_cast<TRukoHttp*>(media.CreateComponent(LT_HTTP));
    download->SetName("get");
    download->OnPlayEnd = "got.rsb";
    TKwBigMemoryStream mediaStream;
    media.SaveToStream(mediaStream);
    Seed("fuzz_components_save", "media-v150", Prefixed({50}, mediaStream.TakeBytes()));
    // A slider, a vertical scroll bar and a gauge over "a.brm", and a scrolled menu with a check
    // mark half way through its opening.
    RegisterControlKinds(ComponentKinds());
    TRukoBaseList controls;
    controls.SetSize(16, 12);
    auto* slider = static_cast<TRukoSlider*>(controls.CreateComponent(LT_SLIDER));
    slider->SetName("sl");
    slider->SetMax(10);
    slider->SetValue(4);
    slider->SetBarSize(9);
    slider->SetSource("a.brm");
    slider->CaptureMask = true;
    slider->CapMaskLevel = 200;
    auto* bar = static_cast<TRukoScrollbar*>(controls.CreateComponent(LT_SCROLLBAR));
    bar->SetName("sb");
    bar->SetOrientation(OT_VERTICAL);
    bar->SetSource("a.brm");
    bar->SetThumbSource("a.brm");
    bar->LargeChange = 3;
    auto* gauge = static_cast<TRukoGauge*>(controls.CreateComponent(LT_GAUGE));
    gauge->SetName("ga");
    gauge->SetSource("a.brm");
    gauge->SetMax(100);
    gauge->SetValue(60);
    gauge->Reverse = true;
    auto* menu = static_cast<TRukoMenu*>(controls.CreateComponent(LT_MENU));
    menu->SetName("menu");
    menu->SetText("one\r\ntwo\r\nthree");
    // Two rows are shown for three lines of text, so there is room to scroll; SetTopIndex(1) saves
    // the menu scrolled.
    menu->RowCount = 2;
    menu->SetBorderSource(4, "a.brm");
    menu->SetScrollSource("a.brm");
    menu->SetCheck(1, true);
    menu->SetTopIndex(1);
    menu->Delay = 100;
    menu->RClickScrapFlag = true;
    menu->SetRunState(TRunState::Starting);
    menu->Phase = 102;
    // A preview menu whose file is not there (the fuzz target has no file manager).
    auto* prevMenu = static_cast<TRukoPrevMenu*>(controls.CreateComponent(LT_PREVMENU));
    prevMenu->SetName("pm");
    prevMenu->SetSource("menu.xml");
    prevMenu->AutoScrapFlag = true;
    prevMenu->OnSelect = "on.rsb:select";
    TKwBigMemoryStream controlStream;
    controls.SaveToStream(controlStream);
    Seed("fuzz_components_save", "controls-v150", Prefixed({50}, controlStream.TakeBytes()));
    // A zoomed fire inside a wave of negative amplitude.
    RegisterEffectKinds(ComponentKinds());
    TRukoBaseList effects;
    effects.SetSize(16, 12);
    auto* wave = static_cast<TRukoWave*>(effects.CreateComponent(LT_WAVE));
    wave->SetName("wave");
    wave->SetBounds(1, 2, 14, 9);
    wave->SetAmp(-3);
    wave->SetWaveLen(7);
    wave->SetPeriod(500);
    wave->IdleCommand = "w.rsb";
    auto* fire = static_cast<TRukoFire*>(effects.CreateComponent(LT_FIRE));
    fire->SetName("fire");
    fire->SetParent(wave);
    fire->SetOrigSize(8, 6);
    fire->SetZoom(1.5L, 0.5L);
    fire->SetPower(90);
    fire->Paused = true;
    TKwBigMemoryStream effectStream;
    effects.SaveToStream(effectStream);
    Seed("fuzz_components_save", "effects-v150", Prefixed({50}, effectStream.TakeBytes()));

    // A star emitter with its three birth expressions, and a cinema naming the fuzz target's film
    // "a.rmt" (one of its tracks a particle emitter), stopped mid-film with a volume.
    RegisterCinemaKinds(ComponentKinds());
    TRukoBaseList played;
    played.SetSize(16, 12);
    auto* emitter = static_cast<TRukoParticle*>(played.CreateComponent(LT_PARTICLE));
    emitter->SetName("stars");
    emitter->SetBounds(0, 0, 16, 12);
    emitter->SetSource("a.brm");
    emitter->SetMotionKind(PM_STAR);
    emitter->Params = {1.0L, 1.1L, 0.2L};
    // The birth point 8, 6 is the middle of the emitter's 16 by 12 bounds. Each expression is
    // compiled from text into its own parser before the save.
    CompileText("8", emitter->BirthX);
    CompileText("6", emitter->BirthY);
    CompileText("30", emitter->BirthInterval);
    emitter->PreRun = 500;
    emitter->Duration = 2000;
    auto* cinema = static_cast<TRukoCinema*>(played.CreateComponent(LT_CINEMA));
    cinema->SetName("cine");
    cinema->Playback.Source = "a.rmt";
    cinema->Playback.Repeat = true;
    cinema->SetVolume(700);
    TKwBigMemoryStream playedStream;
    played.SaveToStream(playedStream);
    Seed("fuzz_components_save", "particle-cinema-v150", Prefixed({50}, playedStream.TakeBytes()));

    // A message window typing the second page of an inserted text with a read record, and one
    // showing a plain text.
    RegisterTextKinds(ComponentKinds());
    // The run's host: the messages note their pages into the history formats below.
    TRunComponentHost host;
    // The list is built with the run host as its second argument, so the messages can reach the
    // host; the first argument is left null.
    TRukoBaseList messages(nullptr, &host);
    messages.SetSize(64, 32);
    auto* typing = static_cast<TRukoMes*>(messages.CreateComponent(LT_MES));
    typing->SetName("m");
    typing->SetBounds(0, 0, 60, 20);
    typing->Word.DefaultSize = 8;
    typing->Word.FadeTime = 60;
    TMessageSeedPages pages;
    TRukoHistoryFormatManager formats;
    formats.Pages = &pages;
    // The global TextHistoryFormats points at local objects while the messages are built, and it
    // is cleared again at the end of this function.
    TextHistoryFormats = &formats;
    // Inserts the page's text at position 3, the position LoadTexts reports, and SetIndex(1) then
    // moves to the second piece.
    typing->InsertText("main.rsb", 3, true);
    typing->SetIndex(1);
    // FrameDelta is global, so it is set to 15 for three steps (45 in all) and then put back,
    // leaving later code the value it had before.
    const int32_t savedDelta = FrameDelta;
    FrameDelta = 15;
    for (int i = 0; i < 3; ++i)
        typing->Step();
    FrameDelta = savedDelta;
    auto* plain = static_cast<TRukoMes*>(messages.CreateComponent(LT_MES));
    plain->SetName("plain");
    plain->SetBounds(0, 20, 60, 12);
    // The plain message keeps a negative wait value in its text exactly as written.
    plain->SetText("x<WAIT VALUE=-5>yz");
    TKwBigMemoryStream messageStream;
    messages.SaveToStream(messageStream);
    Seed("fuzz_components_save", "messages-v150", Prefixed({50}, messageStream.TakeBytes()));
    // Cleared before formats and pages are destroyed, so the global never points at them once this
    // function returns.
    TextHistoryFormats = nullptr;
}

// Game records of the built-in title at moments where its stateful commands run: inside the
// call's wait, in the timer's handler, during the flip.
void GameRecordSeeds()
{
    // The engine is built once and keeps running across the loop, so the three records come after
    // 4, 7 and 13 frames in all.
    fuzz::TGameEngine engine;
    for (int frames : {4, 3, 6}) {
        engine.Frames(frames);
        // Each seed is named from GameTime divided by 15 at the moment it is written, so the names
        // follow the engine's clock rather than the loop's numbers.
        Seed("fuzz_game_record", "frame" + std::to_string(GameTime / 15),
             WriteGameRecord("seed", "handler.rsb", 1, engine.Parts()));
    }
}

void ExpressionSeeds()
{
    // Each source text is seeded twice: as written, for the compile target, and as its compiled
    // program, for the program and run-form targets.
    const char* texts[] = {"a[1, 2] + i * 3", "s ++ \"x\" ++ IntToStr(i, 3)", "(x > 1) & Not(i == 2)",
                           "Copy(s, 2, 2) == \"ex\"", "Sin(x) + Fmax(x, 1.5)"};
    int n = 0;
    for (const char* text : texts) {
        // A name is the text's index, 0 to 4, and it is shared by all three targets so a program
        // seed can be matched to its source.
        std::string name = std::to_string(n++);
        Seed("fuzz_expr_compile", name, std::vector<uint8_t>(text, text + std::strlen(text)));
        TRukoParser program;
        CompileText(text, program);
        TKwBigMemoryStream stream;
        program.SaveToStream(stream);
        std::vector<uint8_t> bytes = stream.TakeBytes();
        Seed("fuzz_expr_program", name, bytes);
        // The program and run-form targets receive identical bytes.
        Seed("fuzz_expr_runform", name, bytes);
    }
}

void RecordSeeds()
{
    // The same complete install record is saved at versions 100, 105 and 108. The version is
    // overwritten after CompleteInstall, and each seed is named after it.
    for (int version : {100, 105, 108}) {
        TRukoInstallSet record = TRukoInstallSet::CompleteInstall("Tale", 1);
        record.Version = version;
        record.List1 = {"shot.brm"};
        Seed("fuzz_install_record", "v" + std::to_string(version), record.SaveToBytes());
    }
    // Project settings at versions 103, 110 and 117, each with one int global, count = 3, and one
    // folder-disk entry.
    for (uint32_t version : {103u, 110u, 117u}) {
        TProjectSetting setting;
        setting.Version = version;
        setting.Title = "Tale";
        setting.StartPage = "main.rsb";
        TGlobalVarDecl count;
        count.Type = 1;
        count.Name = "count";
        count.IntValue = 3;
        setting.Variables.push_back(count);
        setting.FolderDisks.Add("movie", 2);
        Seed("fuzz_project_file", "v" + std::to_string(version), setting.SaveToBytes());
    }

    TParamCollection store;
    store.AddVariable(ptInt, "n").Value->SetInt(5);
    store.AddVariable(ptStr, "s").Value->SetStr("text");
    // x is a float variable that is given 2 by 2 dimensions rather than a single value.
    store.AddVariable(ptFloat, "x").Value->SetDims({2, 2});
    TKwBigMemoryStream variables;
    store.SaveVariables(variables);
    // Selector 11 reads the newest version (140).
    Seed("fuzz_params_records", "variables-v140", Prefixed({11}, variables.TakeBytes()));
    TKwBigMemoryStream persistent;
    store.SavePersistent(persistent);
    Seed("fuzz_params_records", "persistent", Prefixed({0x80}, persistent.TakeBytes()));
    TKwBigMemoryStream value;
    // Only the value of the string variable s is saved here, without its name or the rest of the
    // store.
    store.Find("s")->Value->SaveToStream(value);
    Seed("fuzz_params_records", "string-value", Prefixed({0xF0 | ptStr}, value.TakeBytes()));
}

void TableSeeds()
{
    // Two tables are built. status is created with true, given one int field and one record
    // holding 12. game is created with false and filled from tab-separated lines.
    TDBManager db;
    db.CreateTable("status", true);
    TDBTable& status = *db.ActiveTable();
    status.Fields.AddField("clicks", ftInt, 0);
    status.Append();
    status.SetInt(0, 0, 12);
    db.CreateTable("game", false);
    TDBTable& game = *db.ActiveTable();
    // The first line names four columns and their types, with str given 6; the two lines after it
    // are rows.
    game.LoadFromStrings(
        {"id int\tname str 6\trate float\tdone bool", "1\tann\t2.5\tTRUE", "2\tbob\t-1\tFALSE"});
    game.SetRecNo(1);
    // The whole manager is saved once with persistent false and once with true. false is named
    // game-form and true status-form, and the head byte is 0 or 1 to match.
    for (bool persistent : {false, true}) {
        TKwBigMemoryStream s;
        db.SaveToStream(s, persistent);
        Seed("fuzz_records_tables", persistent ? "status-form" : "game-form",
             Prefixed({uint8_t(persistent ? 1 : 0)}, s.TakeBytes()));
    }
    // A table file written by hand: CRLF lines, a name with an escaped quote and newline, a rate
    // in exponent form, a blank line, then a row with non-ASCII bytes, an empty rate and a
    // trailing tab.
    const std::string file = "id int\tname str 6\trate float\tdone bool\r\n1\ta\\\"b\\n\t2.5E1\tTRUE\r\n\r\n"
                             "2\t\x95\x5c\x82\t\tFALSE\t\n";
    Seed("fuzz_records_tables", "table-file", Prefixed({2}, std::vector<uint8_t>(file.begin(), file.end())));
}

// Pages with one text insert at every position, for the history seeds.
class TSeedPages final : public THistoryPages
{
  public:
    // Every page exists and yields the same text with one VAR tag and one BR, and no page lists
    // any inserts.
    bool Exists(const std::string&) override { return true; }
    std::optional<std::string> ScenarioText(const std::string&, int32_t, bool&) override
    {
        return std::string("abc<VAR NAME=\"v\">defghij<BR>kl");
    }
    std::vector<std::pair<int32_t, std::string>> LoadTexts(const std::string&) override { return {}; }
};

void HistorySeeds()
{
    TSeedPages pages;
    TRukoHistoryFormatManager formats;
    formats.Pages = &pages;
    formats.Default().Metrics = {8, 0, 0, 40, 30, 2};
    formats.Default().History->MaxEntries = 4;
    formats.FindOrCreate("whole")->History->MaxEntries = 2;
    // Three notes are committed one at a time: pages a.rsb, a.rsb and b.rsb, with values v=0, v=1
    // and v=2.
    for (int32_t i = 0; i < 3; ++i) {
        formats.NoteText("m", THistorySize{40, 30}, i < 2 ? "a.rsb" : "b.rsb", "v=" + std::to_string(i), i,
                         -1, 0, i);
        formats.Commit("m");
    }
    // This last note gets no Commit, so the saved state holds an uncommitted note beside the
    // committed ones.
    formats.NoteText("m", THistorySize{40, 30}, "a.rsb", "", 0, 5, 2, 1);
    TKwBigMemoryStream s;
    formats.SaveToStream(s);
    Seed("fuzz_history", "v144-both-forms", Prefixed({7}, s.TakeBytes()));
    // The single history of older saves: version 134, and 112 with its entries field by field.
    TKwBigMemoryStream single;
    // Only the whole format's history goes into the single-history seed.
    formats.Find("whole")->History->SaveToStream(single);
    Seed("fuzz_history", "v134-single", Prefixed({5}, single.TakeBytes()));
    TKwBigMemoryStream old;
    WriteStr(old, "");
    WriteU32(old, 2);
    WriteStr(old, "a.rsb");
    WriteStr(old, "");
    for (int32_t v : {0, 3, 0, 1, 40, 30, 40, 30})
        WriteInt(old, v);
    WriteStr(old, "");
    for (int32_t v : {0, 0, 0, 0})
        WriteInt(old, v);
    WriteStr(old, "m");
    Seed("fuzz_history", "v112-single", Prefixed({1}, old.TakeBytes()));
    TRukoNewMesData data;
    // Show fills data from the default history. Each Old array then gets one matching entry (a.rsb
    // at index 3, value 0, size 40 by 30), keeping all four arrays the same length.
    formats.Default().History->Show(1, 3, data);
    data.OldNames = {"a.rsb"};
    data.OldIndexes = {3};
    data.OldValues = {0};
    data.OldSizes = {{40, 30}};
    TKwBigMemoryStream message;
    data.SaveToStream(message);
    Seed("fuzz_history", "v144-message-data", Prefixed({7 | 8}, message.TakeBytes()));
}

void PageSeeds(const std::string& sourceFolder)
{
    std::string text;
    // The title source is read from the folder given as the second argument. If it cannot be read,
    // the page seeds are skipped and the rest of the run goes on.
    if (!ReadHostFile(sourceFolder + "/tests/titles/every_command.rss", text)) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot read every_command.rss\n");
        return;
    }
    std::vector<TCompiledPage> pages;
    std::vector<TScenarioError> errors;
    // On a compile failure, the first error is printed and no page seeds are written.
    if (!CompileScenarios({{"every_command.rss", "main.rsb", text}}, pages, errors)) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", errors.front().Format().c_str());
        return;
    }
    // Both page targets get the compiled page's bytes unchanged.
    for (const char* target : {"fuzz_page", "fuzz_page_dump"})
        Seed(target, "every-command", pages.front().Bytes);
    // A second, short page with a global variable, a while loop and terminate. If it fails to
    // compile, it is skipped without a message.
    const char* small = "var int global a = 1\nwhile a < 3\n  calc a = a + 1\nloop a = a\nterminate\n";
    if (CompileScenarios({{"small.rss", "main.rsb", small}}, pages, errors))
        for (const char* target : {"fuzz_page", "fuzz_page_dump"})
            Seed(target, "small", pages.front().Bytes);
}

} // namespace

// Pixel fonts: two levels and smooth coverage, every row padding, a blank, bold and italic keys.
void FontSeeds()
{
    // Style 0 uses the ASCII codes 'A' to 'F', and style 3 uses the double-byte codes 0x8140 to
    // 0x8145.
    for (uint8_t style : {0, 3}) {
        TPixelFontData font;
        font.Header = {"Seed", 8, style, 0, 7, 1, 3, 1, -1, true};
        // One glyph is made for each width from 0 to 5; width 0 gets no coverage bytes at all,
        // which makes it the blank.
        for (uint16_t w = 0; w <= 5; ++w) {
            TPixelFontGlyph glyph;
            glyph.Code = uint16_t(style ? 0x8140 + w : 'A' + w);
            glyph.Record = {w, uint16_t(w ? 7 : 0), 1, 7, int16_t(w + 2), 0, 0};
            // Coverage is width times height bytes of i * 37, cut to 8 bits. For width 3 and
            // height 7 that is 21 bytes, and the eighth (i = 7) is 259 - 256 = 3.
            for (int i = 0; i < w * glyph.Record.Height; ++i)
                glyph.Coverage.push_back(uint8_t(i * 37));
            font.Glyphs.push_back(glyph);
        }
        // Each style is written out as a whole font file by WritePixelFont.
        Seed("fuzz_rft", "style" + std::to_string(style), WritePixelFont(font));
    }
}

void MapAndCaptionSeeds()
{
    TKwBigMemoryStream map;
    // Three named regions (a rectangle, an ellipse and a three-point polygon) are written as one
    // map file.
    WriteMapFile(map, {{"door", TMapRegion::Rectangle(0, 0, 9, 9)},
                       {"moon", TMapRegion::Ellipse(5, 5, 14, 14)},
                       {"roof", TMapRegion::Polygon({{20, 0}, {30, 0}, {25, 8}})}});
    Seed("fuzz_map", "three-shapes", map.TakeBytes());
    // A preview menu with groups, previews and a settle picture, in both forms.
    TContSelList menu;
    // Buttons b0, b1 and b2 stand 12 apart (tops 0, 12, 24) and are in groups -1, 0 and 1.
    for (int32_t i = 0; i < 3; ++i) {
        TContSelButton& b = menu.Buttons.emplace_back();
        b.Name = "b" + std::to_string(i);
        b.Top = 12 * i;
        b.Group = i - 1;
        b.DownOnPrevRepeat = true;
        // Only every third file slot gets a name: slot 0 gives "..\p0.brm" and slot 3 gives
        // "..\p3.brm", while the others stay empty.
        for (size_t f = 0; f < MenuFileCount; ++f)
            b.Files[f] = f % 3 ? "" : "..\\p" + std::to_string(f) + ".brm";
    }
    const std::string menuXml = WriteMenuXml(menu);
    Seed("fuzz_prevmenu", "xml", std::vector<uint8_t>(menuXml.begin(), menuXml.end()));
    // The binary menu record is written at versions 100, 103 and 106, each seed named after its
    // version.
    for (int version : {100, 103, 106}) {
        TKwBigMemoryStream record;
        WriteMenuRecord(record, menu, version);
        Seed("fuzz_prevmenu", "record-" + std::to_string(version), record.TakeBytes());
    }
    TKwLabelList caption;
    caption.FontName = "F";
    caption.FontHeight = 8;
    caption.Border = 1;
    caption.Shadow = 2;
    caption.Alpha = 128;
    TKwBigMemoryStream record;
    caption.SaveToStream(record);
    // One saved caption record serves all three caption seeds.
    const std::vector<uint8_t> bytes = record.TakeBytes();
    // Versions 108 (smoothing on or off), 121 (no shadow) and 150.
    Seed("fuzz_caption", "v108", Prefixed({8}, std::vector<uint8_t>(bytes.begin(), bytes.end() - 8)));
    Seed("fuzz_caption", "v121", Prefixed({21}, std::vector<uint8_t>(bytes.begin(), bytes.end() - 8)));
    Seed("fuzz_caption", "v150", Prefixed({50}, bytes));
    // EUC-JP: kana, JIS pairs, a bad pair and a lead byte cut off at the end.
    const char eucjp[] = "a\x8e\xb1\xc6\xfc\xcb\xdc\r\n\x8e\x20\xa1\x10\x00z\xb0";
    // sizeof minus one drops only the literal's closing zero, so the zero byte inside the text
    // stays in the seed.
    Seed("fuzz_eucjp", "mixed", std::vector<uint8_t>(eucjp, eucjp + sizeof eucjp - 1));
    // game.ini texts: CRLF with comments, and headers without ']' among sections met twice.
    for (const auto& [name, text] :
         {std::pair<const char*, std::string>{"crlf",
                                              "; mine\r\n[Sound]\r\nDirectSound=1\r\nDelayTime = 250 \r\n"
                                              "\r\n[Video]\r\nUseWMP=1\r\n"},
          {"sections", "\xEF\xBB\xBF[sound]\n[Broken\ndelaytime=3\n[Video]\n[Sound]\nDirectSound=\n"}})
        Seed("fuzz_gameini", name, std::vector<uint8_t>(text.begin(), text.end()));
    // window.ini as the player writes it, on a monitor left of the main one.
    const std::string window = WindowPlaceText({-1600, 40, 1280, 982, true});
    // A left edge of -1600 and a width of 1280 reach to -320, inside the fuzz target's desktop,
    // which runs from -1920 to 1920.
    Seed("fuzz_window_ini", "kept", std::vector<uint8_t>(window.begin(), window.end()));
    // recent.ini as the player writes it: a Japanese name, a folder with spaces, an old entry.
    const std::string recent =
        FormatRecentTitles({{"RukoPlayer デモ", "/usr/share/rukoplayer/demo", 1797231600},
                            {"Rock & Roll", "/home/user/My Titles/rock", 0}});
    Seed("fuzz_recent", "written", std::vector<uint8_t>(recent.begin(), recent.end()));
}

void FilmSeeds()
{
    // Each entry pairs a seed name with a film text; the name is also passed to FilmFromText.
    const char* const films[][2] = {
        {"every-kind",
         "film RukoCinema 111\nWidth 64\nHeight 48\nLoopStart 3\ntrack image\nLength 5\n"
         "FileName \"a.brm\"\ntrack label\nLength 4\nText \"t\"\ntrack box\nLength 6\nEndPos 9 9\n"
         "track wipe\nStart 2\nLength 3\nTransitionType 1\ntrack sound\nLength 8\n"
         "track tile\nParent 0\nLength 3\ntrack particle\nLength 2\ntrack fire\nParent 6\nLength 2\n"},
        {"version-104",
         "film RukoMotion 104\nRelative 1\ntrack image\nLength 4\nStartZoomX 2\ntrack box\nLength 2\n"},
        {"version-106", "film RukoMotion 106\nLoopStart 2\ntrack box\nLength 8\ntrack sound\nLength 8\n"},
    };
    for (const auto& [name, text] : films) {
        TKwBigMemoryStream s;
        // The text is turned into film data and written in its binary form, which is what the film
        // target reads.
        WriteFilmData(s, FilmFromText(text, name));
        Seed("fuzz_film", name, s.TakeBytes());
    }
}

void ReadMarkSeeds()
{
    // Pages 0 to 2 of main.rsb are committed under m, then one page of other.rsb. A mark under win
    // is set but never committed.
    TRukoReadList marks;
    for (int32_t page : {0, 1, 2}) {
        marks.SetPending("m", "main.rsb", page, 3);
        marks.Commit("m");
    }
    marks.SetPending("m", "other.rsb", 0, 7);
    marks.Commit("m");
    marks.SetPending("win", "main.rsb", 3, 3);
    TKwBigMemoryStream s;
    marks.SaveToStream(s);
    Seed("fuzz_readmarks", "v103", Prefixed({8}, s.TakeBytes()));
}

void WordSeeds()
{
    // The markup is written in UTF-8 here and converted to CP932 for the text targets. It holds
    // many tag kinds, a comment, an escaped < and a quoted run.
    const std::string markup = Utf8ToCp932(
        "<!-- c -->a <B>b</B>\\<<FONT SIZE=9 COLOR=#FF0000 BORDER=1 SHADOW=1 NAME=F>あ</FONT><BR>"
        "<RUBY VALUE=\"ルビ\">漢字</RUBY><A HREF=\"l\">link</A><DIV ALIGN=CENTER>c</DIV><INDENT>d e f"
        "<UNDENT><WAIT VALUE=-5>g</WAIT><NOBR>「h」</NOBR><EVENT VALUE=e END><VAR NAME=\"1+1\">"
        "<IMG SRC=p.png ALIGN=TOP><PRE>\rx\ty\r</PRE><CLEAR>z\"q  r\"");
    // Option bytes as fuzz_words_markup reads them: 0x00 gives width 0, no paging and drawn
    // glyphs; 0xE0 gives paging, glyphs off and width 32; 0x9F gives paging, drawn glyphs and
    // width 31. The second byte, 0x8C, gives page height 12, default size 16 and fade time 1.
    for (uint8_t options : {uint8_t(0x00), uint8_t(0xE0), uint8_t(0x9F)})
        Seed("fuzz_words_markup", "rich" + std::to_string(options),
             Prefixed({options, uint8_t(0x8C)}, std::vector<uint8_t>(markup.begin(), markup.end())));
    // The tokens target takes the markup bytes with no option bytes ahead of them.
    Seed("fuzz_words_tokens", "rich", std::vector<uint8_t>(markup.begin(), markup.end()));

    // Width 40 and page height 20 lie inside the 0 to 200 range that fuzz_words_records clamps
    // them to.
    TKwWord word;
    word.Width = 40;
    word.PageHeight = 20;
    word.DefaultFont = "F";
    word.SetText({markup});
    // Settings, then glyphs, then one state per laid-out page: the same order in which
    // fuzz_words_records reads them back.
    TKwBigMemoryStream record;
    word.SaveSettings(record);
    word.SaveGlyphs(record);
    TWdPageList pages;
    word.Layout(pages);
    for (const auto& page : pages)
        page->SaveState(record);
    // fuzz_words_records takes 100 + first byte % 51 as the version, so 50 reads the record as
    // version 150.
    Seed("fuzz_words_records", "v150", Prefixed({50}, record.TakeBytes()));
}

int main(int argc, char** argv)
{
    // Both folders are required; any other argument count prints the usage and exits with 2 before
    // anything is written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_seeds CORPUS-FOLDER SOURCE-FOLDER\n");
        return 2;
    }
    // Root must be set here, before the first seed, because every Seed call builds its path on it.
    Root = argv[1];
    // The groups run in this order. The first exception stops the rest, and seeds already written
    // stay on disk.
    try {
        ArchiveSeeds();
        PictureSeeds();
        ComponentSeeds();
        GameRecordSeeds();
        ExpressionSeeds();
        RecordSeeds();
        TableSeeds();
        HistorySeeds();
        PageSeeds(argv[2]);
        FontSeeds();
        MapAndCaptionSeeds();
        FilmSeeds();
        WordSeeds();
        ReadMarkSeeds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    // Reports the count kept by Seed together with the corpus folder.
    std::printf("%d seeds written under %s\n", Written, Root.c_str());
    return 0;
}
