/*
 * Turns a message box's CP932 caption and text into one UTF-8 stderr line, adding English for any
 * of the player's own Japanese messages found in the text. MessageLine flattens the text and calls
 * EnglishOfMessage. That function tries every table entry through FindRendering, longest Japanese
 * first, and keeps a match only when it overlaps none already kept. The kept matches are then
 * ordered by their place in the text and joined.
 */
#include "shell/messages.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/text.h"

namespace ruko {
namespace {

// The player's own texts (UTF-8) and their English. "%d" stands for a number.
struct TRendering
{
    const char* Japanese;
    const char* English;
};

// An entry whose Japanese holds "%d" needs "%d" in its English too, since FindRendering puts the
// matched digits in place of the English's first "%d".
constexpr TRendering Renderings[] = {
    {"ファイルがありません", "the file is missing"},
    {"ファイルが破壊されています", "the file is damaged"},
    {"フォントファイルが破壊されています", "the font file is damaged"},
    {"ファイルを作成できません", "the file cannot be created"},
    {"データファイルを作成することができません", "the data file cannot be created"},
    {"ファイルに書き込めません", "the file cannot be written"},
    {"作業用ファイルが作れません", "no work file can be made"},
    {"作業用ファイルが作成できません", "no work file can be made"},
    {"リビルドしてください", "the title must be built again"},
    {"このセーブデータは使用できません", "this save cannot be used"},
    {"終了してください", "please quit"},
    {"セーブファイルの形式が古いため読めません", "the save file is of an old form and cannot be read"},
    {"save.dat を削除してから実行してください", "delete save.dat, then start again"},
    {"インストールし直してください", "install the title again"},
    {"ディスクを入れてください", "insert the disc"},
    {"ディスク%dを入れてから[OK]をクリックしてください", "insert disc %d, then click OK"},
    {"終了します", "the title ends"},
    {"を終了しますか？", "do you want to exit?"},
    {"サウンドデータが不正です", "the sound data is invalid"},
    {"読み込めないファイル形式です", "the file's form cannot be read"},
    {"無効なファイル形式です", "the file's form is invalid"},
    {"未対応のファイル形式です", "the file's form is not supported"},
    {"このバージョンのファイル形式には対応していません", "this version of the file's form is not supported"},
    {"このバージョンには対応していません", "this version is not supported"},
    {"このファイルは使用しているプログラムより新しいバージョンで保存されているため",
     "the file was saved by a newer version of the program"},
    {"正常に読み込めない場合があります", "it may not load correctly"},
    {"プロジェクトがありません", "there is no project"},
    {"スタートページがありません", "there is no start page"},
    {"識別コードを設定してください", "the title needs an identification code"},
    {"標準フォントがインストールされていません", "the standard fonts are not installed"},
    {"フォントがありません", "the font is missing"},
    {"メモリが足りません", "out of memory"},
    {"スタックエラー", "stack error"},
    {"構文エラー", "syntax error"},
    {"不正なコマンド", "invalid command"},
    {"内部エラー", "internal error"},
    {"既に同名のファイルが存在します。上書きしますか？", "a file of that name exists; overwrite it?"},
    {"に設定を保存できません", "the settings cannot be saved there"},
    {"変数がありません", "the variable does not exist"},
    {"変数が見つかりません", "the variable is not found"},
};

struct TFound
{
    // Byte offset and byte length of the match in the UTF-8 text, used for the overlap test.
    size_t At = 0, Length = 0;
    std::string English;
};

// Where `pattern` first occurs in `text` from `from` on; "%d" matches one or more digits, whose
// text replaces "%d" in `english`.
bool FindRendering(const std::string& text, const std::string& pattern, const std::string& english,
                   TFound& found)
{
    // Without "%d" only the first occurrence counts, so an entry adds at most one English part
    // however often its text appears.
    const size_t mark = pattern.find("%d");
    if (mark == std::string::npos) {
        size_t at = text.find(pattern);
        if (at == std::string::npos) return false;
        found = {at, pattern.size(), english};
        return true;
    }
    const std::string before = pattern.substr(0, mark), after = pattern.substr(mark + 2);
    // Each occurrence of the part before "%d" is tried in turn. One with no digit after it, or the
    // wrong text after its digits, is passed over, and the search goes on one byte later.
    for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        size_t digits = at + before.size(), end = digits;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        if (end == digits || text.compare(end, after.size(), after) != 0) continue;
        std::string rendered = english;
        // The digit run is copied as written, leading zeros included: digits "2" give "insert disc
        // 2, then click OK".
        rendered.replace(rendered.find("%d"), 2, text.substr(digits, end - digits));
        // The length spans prefix, digits and suffix, so the whole phrase is shielded from shorter
        // entries.
        found = {at, end + after.size() - at, rendered};
        return true;
    }
    return false;
}

} // namespace

std::string EnglishOfMessage(const std::string& textCp932)
{
    const std::string text = Cp932ToUtf8(textCp932);
    // Longer texts first, so "the font file is damaged" wins over "the file is damaged"; each
    // part of the text is rendered once.
    std::vector<const TRendering*> order;
    for (const TRendering& r : Renderings)
        order.push_back(&r);
    // Lengths are in UTF-8 bytes. stable_sort keeps table order among equal lengths, so the
    // earlier entry is tried first.
    std::stable_sort(order.begin(), order.end(), [](const TRendering* a, const TRendering* b) {
        return std::string_view(a->Japanese).size() > std::string_view(b->Japanese).size();
    });
    std::vector<TFound> found;
    for (const TRendering* r : order) {
        TFound f;
        if (!FindRendering(text, r->Japanese, r->English, f)) continue;
        // The ranges are half-open: a match at 0 of length 30 and one at 30 only touch, so both
        // stay.
        bool overlaps = std::any_of(found.begin(), found.end(), [&](const TFound& g) {
            return f.At < g.At + g.Length && g.At < f.At + f.Length;
        });
        if (!overlaps) found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) { return a.At < b.At; });
    std::string english;
    for (const TFound& f : found)
        english += (english.empty() ? "" : "; ") + f.English;
    return english;
}

std::string MessageLine(const std::string& captionCp932, const std::string& textCp932)
{
    // A "\r\n" pair is one run of breaks and gives one space. A break at the very start gives
    // none.
    std::string text = Cp932ToUtf8(textCp932), flat;
    // One line: each run of line breaks becomes a space.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (!flat.empty() && flat.back() != ' ') flat += ' ';
            continue;
        }
        flat += text[i];
    }
    // Trailing spaces go too, whether they came from a final break or from the text itself.
    while (!flat.empty() && flat.back() == ' ')
        flat.pop_back();
    std::string line = "rukoplay: " + Cp932ToUtf8(captionCp932) + ": " + flat;
    // The English is looked for in the unflattened text, so a phrase split by a line break does
    // not match.
    std::string english = EnglishOfMessage(textCp932);
    if (!english.empty()) line += " (" + english + ")";
    return line + "\n";
}

} // namespace ruko
