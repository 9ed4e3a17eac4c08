/*
 * Checks that game records written in each older layout read back into the screen, event queue,
 * call state, variables, history and tables. It also checks that records of unreadable versions,
 * cut records and damaged histories are refused before anything is committed. OldGameRecord builds
 * one fixed game by hand into a stream, adding or dropping fields at the version thresholds the
 * reader is tested against. GameRecordTest compiles three pages, starts a call manager on main.rsb
 * and passes ReadGameRecord the global bases, variable store, tables and histories through Parts.
 * A successful read yields a record whose Commit applies it.
 */
#include "engine/gamesave.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/globals.h"
#include "base/processobject.h"
#include "base/text.h"
#include "components/baselist.h"
#include "engine/commands.h"
#include "engine/objcommands.h"
#include "engine/savedata.h"
#include "engine/scenario.h"
#include "io/fields.h"
#include "params/paramcollection.h"
#include "params/proptable.h"

#include <map>

using namespace ruko;

namespace {

// Game records as the players of each version wrote them: the screen with a focused box, one
// queued event, an empty history, a call under way into a running wait, variables with every
// field a version added, and a game table.
class OldGameRecord
{
  public:
    // The version is both the first field written and the switch for every optional field below.
    explicit OldGameRecord(uint32_t version) : v_(version) {}

    std::vector<uint8_t> Bytes()
    {
        WriteU32(s_, v_);
        WriteStr(s_, "old caption");
        // The two fields after the caption stand where WriteGameRecord's second and third
        // arguments go; here they are written empty and zero.
        WriteStr(s_, "");
        WriteU32(s_, 0);
        // The sections follow in the reader's order, so each must write exactly its own bytes or
        // every later section is misread.
        Components();
        History();
        CallState();
        Variables();
        // The table block exists only from 123, so the test expects one table from then on and
        // none before.
        if (v_ >= 123) {
            TDBManager tables;
            tables.CreateTable("scores", false);
            tables.SaveToStream(s_, false);
        }
        return s_.TakeBytes();
    }

  private:
    // Writes one window or box; a box's children are written by calling this again, so the
    // thresholds apply at every level. For example, version 118 adds the flag byte and five
    // strings (v > 117) but neither the tag (from 120) nor the four ints (from 130).
    void Control(const std::string& name, const std::vector<std::string>& boxes)
    {
        WriteStr(s_, name);
        WriteInt(s_, 0); // priority
        if (v_ > 103) WriteInt(s_, 0);
        // This is the tag the test reads back as "tag of box" from 120.
        if (v_ >= 120) WriteStr(s_, "tag of " + name);
        for (int32_t value : {1, 2, 30, 40, 0, 0})
            WriteInt(s_, value);
        WriteByte(s_, 0); // zoomed position
        if (v_ >= 130)
            for (int32_t value : {5, 6, 7, 8})
                WriteInt(s_, value);
        if (v_ > 103) {
            for (int i = 0; i < 4; ++i)
                WriteInt(s_, 0);
            WriteByte(s_, 0);
        }
        WriteByte(s_, 1);           // visible
        for (int i = 0; i < 5; ++i) // colour, second rectangle
            WriteInt(s_, 0);
        WriteByte(s_, 0);            // mouse
        for (int i = 0; i < 10; ++i) // cursor and the mouse handlers
            WriteStr(s_, "");
        if (v_ > 117) {
            WriteByte(s_, 1);
            for (int i = 0; i < 5; ++i)
                WriteStr(s_, "");
        }
        // Children follow the control's own fields as a count and then, for each child, a kind
        // byte before its record.
        WriteInt(s_, static_cast<int32_t>(boxes.size()));
        for (const std::string& box : boxes) {
            WriteByte(s_, LT_BOX);
            Control(box, {});
            for (int i = 0; i < 3; ++i) // border width and colour, alpha
                WriteInt(s_, 0);
            if (v_ > 103) {
                WriteStr(s_, "");
                WriteStr(s_, "");
                WriteByte(s_, 0);
                WriteByte(s_, 0);
                WriteStr(s_, "");
                WriteByte(s_, 0);
                WriteByte(s_, 0);
            }
            // This is strictly above 139, so of the tested versions only 144 writes these.
            if (v_ > 139) {
                WriteInt(s_, 0);
                WriteInt(s_, 0);
            }
        }
    }

    void Components()
    {
        // The screen width of 200 is what the test checks on Bases.
        WriteInt(s_, 200);
        WriteInt(s_, 100);
        WriteInt(s_, 0);
        Control("base 0", {"box"});
        Control("base 1", {});
        WriteInt(s_, 0); // objects outside the base windows
        // One queued event: its handler page, its target by name, then the depth, which is a
        // single byte up to 113 (read as depth 1) and an int of 3 afterwards.
        WriteInt(s_, 1);
        WriteStr(s_, "handler.rsb");
        WriteStr(s_, "box");
        WriteByte(s_, 5);
        if (v_ <= 113)
            WriteByte(s_, 1);
        else
            WriteInt(s_, 3);
        WriteInt(s_, 1);
        WriteStr(s_, "argument");
        // From 119 the focused control's name follows; the test expects focus on box only then.
        if (v_ > 118) WriteStr(s_, "box");
    }

    void OneHistory()
    {
        // Before 113 there is an extra leading string, from 113 ten more words, and from 124 a
        // trailing string.
        if (v_ < 113) WriteStr(s_, "");
        WriteU32(s_, 0);
        WriteStr(s_, "");
        for (int i = 0; i < 4; ++i)
            WriteU32(s_, 0);
        WriteStr(s_, "");
        if (v_ > 112) {
            for (int i = 0; i < 9; ++i)
                WriteU32(s_, 0);
            WriteU32(s_, 0);
        }
        if (v_ > 123) WriteStr(s_, "");
    }

    void History()
    {
        // From 135 a block of one name and six words precedes the entry; the same versions stop
        // writing the six history settings in Variables.
        if (v_ >= 135) {
            WriteU32(s_, 1);
            WriteStr(s_, "");
            for (int i = 0; i < 6; ++i)
                WriteU32(s_, 0);
        }
        OneHistory();
    }

    // One saved call frame; its state bytes carry a length, unlike the running command's state,
    // which CallState writes bare at the end.
    void Frame(const std::string& page, int32_t index, bool entered, const std::vector<uint8_t>& state)
    {
        WriteStr(s_, page);
        WriteInt(s_, index);
        WriteByte(s_, entered);
        WriteByte(s_, 1);
        WriteStr(s_, "");
        WriteU32(s_, 0);
        WriteStr(s_, "");
        WriteU32(s_, static_cast<uint32_t>(state.size()));
        WriteExact(s_, state.data(), static_cast<int64_t>(state.size()));
        WriteByte(s_, 0);
    }

    // The wait's own state is a seven-byte tag, the remaining time and two more fields; the test
    // expects the wait to go on with 250 remaining.
    static std::vector<uint8_t> WaitState(int32_t remaining)
    {
        TKwBigMemoryStream state;
        WriteExact(state, "ruko100", 7);
        WriteInt(state, remaining);
        WriteInt(state, 0);
        WriteByte(state, 0);
        return state.TakeBytes();
    }

    void CallState()
    {
        // The running point: page sub.rsb at command 0, not running, already entered, state 0,
        // with no sender and no arguments.
        WriteStr(s_, "sub.rsb");
        WriteInt(s_, 0);
        WriteByte(s_, 0);
        WriteByte(s_, 1); // entered
        WriteInt(s_, 0);
        WriteStr(s_, "");
        WriteU32(s_, 0);
        // A frame with no page fills the spare frame's place.
        Frame("", 0, false, {}); // the spare frame
        // One pushed frame, the caller in main.rsb at its second command, which is why StackCount
        // is 1.
        WriteU32(s_, 1);
        Frame("main.rsb", 1, false, {});
        // The point's depth is present from 116; the test expects older records to leave it at 2.
        if (v_ >= 116) WriteInt(s_, 3);
        std::vector<uint8_t> state = WaitState(250);
        WriteExact(s_, state.data(), static_cast<int64_t>(state.size()));
    }

    // A scalar value is zero dimensions followed by one element.
    void IntValue(int32_t value)
    {
        WriteU32(s_, 0); // no dimensions
        WriteU32(s_, 1);
        WriteInt(s_, value);
    }

    void Variables()
    {
        WriteU32(s_, 1);
        WriteByte(s_, ptInt);
        WriteStr(s_, "score");
        IntValue(7);
        WriteByte(s_, 0);
        WriteByte(s_, 0);
        WriteInt(s_, 0);
        WriteByte(s_, 0);
        // The text delay and the cursor name come before any versioned field.
        WriteInt(s_, 33); // text delay
        WriteStr(s_, "hand.cur");
        // The selection text and an int are written above 102, which covers every tested version,
        // so SelStr is always "chosen".
        if (v_ > 102) {
            WriteStr(s_, "chosen");
            WriteInt(s_, 2);
        }
        // These six settings appear only from 113 to 134; the fourth and sixth become the default
        // history format's width 300 and line space 4, and LoadedHistoryMetrics stays empty.
        if (v_ > 112 && v_ < 135)
            for (int32_t value : {20, 1, 2, 300, 200, 4})
                WriteInt(s_, value);
        if (v_ > 120) WriteStr(s_, "score");
        // From 139 there is one pushed set holding one int variable of 42.
        if (v_ >= 139) {
            WriteInt(s_, 1);
            WriteInt(s_, 1);
            WriteInt(s_, ptInt);
            WriteStr(s_, "pushed");
            IntValue(42);
        }
    }

    uint32_t v_;
    TKwBigMemoryStream s_;
};

class GameRecordTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        TerminateRequested = false;
        paramMan.Create();
        std::vector<TCompiledPage> compiled;
        std::vector<TScenarioError> errors;
        // main.rsb calls sub.rsb, which waits, matching the pages the old records name;
        // handler.rsb is the queued event's page.
        ASSERT_TRUE(CompileScenarios({{"main.rsb", "main.rsb", "var int score = 1\ncall sub.rsb\n"},
                                      {"sub.rsb", "sub.rsb", "wait 300\n"},
                                      {"handler.rsb", "handler.rsb", "calc score = 2\n"}},
                                     compiled, errors));
        for (TCompiledPage& page : compiled)
            pages[page.PageName] = std::move(page.Bytes);
        TCallManHost host;
        host.LoadFile = [this](const std::string& name) {
            auto it = pages.find(name);
            if (it == pages.end()) RaiseError(name + Utf8ToCp932(":ファイルがありません"));
            return it->second;
        };
        // These hooks let the queued event's target be stored by name and read back as the box's
        // handle.
        host.FindComponent = ComponentHandleOf;
        host.ComponentName = ComponentNameOf;
        calls = std::make_unique<TCallMan>(std::move(host), events);
        // The call manager is started but never stepped, so score does not exist yet and the point
        // is main.rsb; the refusal tests compare against this baseline.
        calls->Start("main.rsb");
        components = std::make_unique<TComponentList>(events, 64, 48);
    }

    void TearDown() override
    {
        components.reset();
        calls.reset();
        paramMan.Reset();
    }

    TGameParts Parts() { return {Bases, calls.get(), ParamMan, &tables, &histories}; }

    TProcessObject<TParamCollection> paramMan{ParamMan};
    TTimerList events;
    std::map<std::string, std::vector<uint8_t>> pages;
    std::unique_ptr<TCallMan> calls;
    std::unique_ptr<TComponentList> components;
    TDBManager tables;
    TRukoHistoryFormatManager histories;
};

TEST_F(GameRecordTest, EveryVersionThresholdReadsItsOwnFields)
{
    // Each version sits at or just past a threshold: for example, 113 is the last with a depth
    // byte and 116 is the first with a call depth.
    for (uint32_t version : {107u, 113u, 116u, 118u, 121u, 123u, 135u, 139u, 144u}) {
        SCOPED_TRACE(version);
        // TearDown then SetUp gives each version a fresh call manager, variable store and
        // components, since the previous commit changed them.
        TearDown();
        SetUp();
        {
            TGameRecord record = ReadGameRecord(OldGameRecord(version).Bytes(), Parts());
            EXPECT_EQ(record.Caption, "old caption");
            // Commit applies the read record, and the checks below see only the committed state.
            record.Commit();
        }
        // Components: the screen, the queue's depth (one flag byte up to 113), the focus (from 119).
        EXPECT_EQ(Bases->Width(), 200);
        ASSERT_NE(Bases->FindComponent("box"), nullptr);
        ASSERT_EQ(events.Count(), 1);
        EXPECT_EQ(events[0].Depth, version <= 113 ? 1 : 3);
        EXPECT_EQ(events[0].Target, Bases->FindComponent("box")->Handle);
        const TRukoControl* focused = Bases->Focused();
        EXPECT_EQ(focused ? focused->Name : "", version > 118 ? "box" : "");
        EXPECT_EQ(Bases->FindComponent("box")->Tag, version >= 120 ? "tag of box" : "");
        // Scenario state: the event depth from 116, the running wait's own state.
        EXPECT_EQ(calls->Point.Page->Name, "sub.rsb");
        EXPECT_EQ(calls->Point.Depth, version >= 116 ? 3 : 2);
        EXPECT_EQ(calls->StackCount(), 1);
        auto* wait = dynamic_cast<TComWait*>(calls->CurrentCommand());
        ASSERT_NE(wait, nullptr);
        EXPECT_EQ(wait->Remaining, 250);
        // Variables and their versioned fields; tables from 123.
        EXPECT_EQ(ParamMan->Find("score")->Value->GetInt(), 7);
        EXPECT_EQ(ParamMan->SelStr, "chosen");
        // The default history format takes the settings the variables carried from 113 to 134.
        EXPECT_FALSE(ParamMan->LoadedHistoryMetrics.has_value());
        EXPECT_EQ(histories.Default().Metrics.Width, version > 112 && version < 135 ? 300 : 0);
        EXPECT_EQ(histories.Default().Metrics.LineSpace, version > 112 && version < 135 ? 4 : 0);
        EXPECT_EQ(ParamMan->TempName, version > 120 ? "score" : "");
        EXPECT_EQ(ParamMan->PushedSets.size(), version >= 139 ? 1u : 0u);
        EXPECT_EQ(tables.TableCount(), version >= 123 ? 1 : 0);
    }
}

TEST_F(GameRecordTest, RecordsOutsideTheReadableVersionsAreRefusedAndChangeNothing)
{
    const std::string old = Utf8ToCp932("セーブファイルの形式が古いため読めません");
    // 100 and 106 are below 107 and must fail with the old-format message; one past
    // GameSaveVersion must fail with a different message.
    for (uint32_t version : {100u, 106u, GameSaveVersion + 1}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> bytes = OldGameRecord(144).Bytes();
        // Only the first byte of the version word is replaced; the rest is a valid version 144
        // record.
        bytes[0] = static_cast<uint8_t>(version);
        try {
            ReadGameRecord(bytes, Parts());
            ADD_FAILURE() << "read";
        } catch (const ERukoError& error) {
            EXPECT_EQ(std::string(error.what()).find(old) == 0, version < 107);
        }
        EXPECT_EQ(Bases->FindComponent("box"), nullptr);
        EXPECT_EQ(calls->Point.Page->Name, "main.rsb");
    }
}

TEST_F(GameRecordTest, ACutRecordIsDamagedAtEveryLengthAndChangesNothing)
{
    const std::vector<uint8_t> bytes = OldGameRecord(144).Bytes();
    // Lengths from 4 in steps of 7 cut the record inside each of its sections, and every one must
    // throw.
    for (size_t size = 4; size < bytes.size(); size += 7) {
        SCOPED_TRACE(size);
        EXPECT_THROW(ReadGameRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size), Parts()),
                     ERukoError);
    }
    // These checks run after all the cuts, so no partial read may have left a component, moved the
    // call point or created score.
    EXPECT_EQ(Bases->FindComponent("box"), nullptr);
    EXPECT_EQ(calls->Point.Page->Name, "main.rsb");
    EXPECT_EQ(ParamMan->Find("score"), nullptr);
}

TEST_F(GameRecordTest, TheHistoryGoesWithTheGameAndADamagedOneChangesNothing)
{
    // A named format with its own entry limit, plus one committed line in the default history, go
    // into the written record.
    histories.FindOrCreate("log")->History->MaxEntries = 7;
    histories.NoteText("m", THistorySize{1, 2}, "main.rsb", "", 0, -1, 0, 3);
    histories.Commit("m");
    const std::vector<uint8_t> bytes = WriteGameRecord("c", "", 0, Parts());
    // Clearing first shows that the log format and the line come back from the bytes.
    histories.Clear();
    ReadGameRecord(bytes, Parts()).Commit();
    ASSERT_NE(histories.Find("log"), nullptr);
    EXPECT_EQ(histories.Find("log")->History->MaxEntries, 7);
    EXPECT_EQ(histories.Default().History->LineTotal(), 1);
    // A negative command position in the default history's first entry.
    std::vector<uint8_t> bad = bytes;
    const std::string name = "main.rsb";
    // The search starts past the version word. at + 8 is just past the name, so at[11] is the
    // fourth byte after it, and setting 0x80 there gives the negative position described above.
    auto at = std::search(bad.begin() + 4, bad.end(), name.begin(), name.end());
    ASSERT_NE(at, bad.end());
    at[name.size() + 3] = 0x80;
    histories.Clear();
    EXPECT_THROW(ReadGameRecord(bad, Parts()), ERukoError);
    // The log format is absent because the damaged read threw before anything was committed.
    EXPECT_EQ(histories.Find("log"), nullptr);
}

} // namespace
