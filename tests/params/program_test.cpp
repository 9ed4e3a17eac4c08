// Stored step programs: their record form, validation on load, and how they run.
#include "support.h"

#include "io/fields.h"
#include "params/functable.h"

#include <gtest/gtest.h>

namespace ruko::testing {
namespace {

// Serialises into memory so tests can compare stored forms byte for byte.
std::vector<uint8_t> Saved(const TRukoParser& program)
{
    TKwBigMemoryStream stream;
    program.SaveToStream(stream);
    return stream.TakeBytes();
}

// The compiler is given CP932 text, so UTF-8 literals such as 表 are converted first.
TRukoParser Compiled(const std::string& utf8)
{
    TRukoParser program;
    CompileText(Utf8ToCp932(utf8), program);
    return program;
}

// For each text, loading must consume exactly the saved bytes, dump the same steps and save the
// same bytes again. A copy made with Assign must also save identically.
TEST(Program, SaveAndLoadKeepEveryStepAndOperandKind)
{
    const char* texts[] = {
        "x = a[i+1] * 2 > 3",
        "\"表\\\"\" ++ 1.5 ++ TRUE ++ -7",
        "GetProp(\"btn\", 3) + IntToStr(Max(1, 2), 4)",
        "s = \"a\\nb\" ++ -1 >> 28 <> 2147483648",
    };
    for (const char* text : texts) {
        TRukoParser program = Compiled(text);
        std::vector<uint8_t> bytes = Saved(program);
        TKwBigMemoryStream stream(bytes);
        TRukoParser loaded;
        loaded.LoadFromStream(stream);
        // Position equal to size means the loader read every byte the saver wrote and no more.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << text;
        EXPECT_EQ(DumpProgram(loaded), DumpProgram(program)) << text;
        EXPECT_EQ(Saved(loaded), bytes) << text;
        TRukoParser copy;
        copy.Assign(loaded);
        EXPECT_EQ(Saved(copy), bytes) << text;
    }
}

// The record is: a step count, then for each step an operator byte, the target name and an operand
// count. A function step adds a row byte, and each operand is a kind byte followed by its value.
TEST(Program, StoredFormMatchesTheRecordLayout)
{
    TRukoParser program = Compiled("x = Max(y, 2.5)");
    TKwBigMemoryStream expected;
    WriteU32(expected, 2);
    WriteByte(expected, ocFunc);
    WriteStr(expected, "____0");
    WriteU32(expected, 2); // arguments only: the name is the row that follows
    // 127 is the row that Max compiles to.
    WriteByte(expected, 127);
    // Kind 0 followed by a name stores a variable reference.
    WriteByte(expected, 0);
    WriteStr(expected, "y");
    // Kind 2 followed by an Extended stores the literal 2.5.
    WriteByte(expected, 2);
    WriteExtended(expected, 2.5);
    // The function's result lands in the temporary ____0, which the second step assigns to x.
    WriteByte(expected, ocTo);
    WriteStr(expected, "x");
    WriteU32(expected, 1);
    WriteByte(expected, 0);
    WriteStr(expected, "____0");
    EXPECT_EQ(Saved(program), expected.Bytes());
}

// Running binds the reference to y only while its step runs, so executing changes neither the
// saved bytes nor what the reference holds afterwards.
TEST(Program, BoundReferenceIsSavedAsAReference)
{
    TParamCollection store;
    store.AddVariable(ptInt, "y").Value->SetInt(5);
    store.AddVariable(ptInt, "x");
    TRukoParser program = Compiled("x = y + 1");
    std::vector<uint8_t> before = Saved(program);
    // y is 5, so x becomes 6.
    program.Execute(store);
    EXPECT_EQ(store.Find("x")->Value->GetInt(), 6);
    EXPECT_EQ(Saved(program), before);
    // Bindings are cleared after each step, so a reference never holds a variable past its run.
    for (const TOpeData& step : program.Steps)
        for (const auto& operand : step.Operands)
            if (auto* ref = dynamic_cast<TParamVar*>(operand.get())) {
                // Target is a weak_ptr; expired means the binding was dropped once the run ended.
                EXPECT_TRUE(ref->Target.expired());
            }
}

TEST(Program, FailingStepClearsItsBindingsAndSkipsTheRest)
{
    TParamCollection store;
    store.AddVariable(ptInt, "y").Value->SetInt(5);
    store.AddVariable(ptInt, "x");
    store.AddVariable(ptInt, "z");
    // The division fails after y was bound; z must not be assigned.
    TRukoParser program = Compiled("z = 1");
    // Moving the steps of "z = 1" after the division makes the failure happen in an earlier
    // expression than the assignment to z.
    TRukoParser failing = Compiled("x = y / 0");
    for (auto& step : program.Steps)
        failing.Steps.push_back(std::move(step));
    // Execute reports the failure by returning false and setting LastError.
    EXPECT_FALSE(failing.Execute(store));
    EXPECT_EQ(Cp932ToUtf8(failing.LastError), "0で除算しました");
    // z keeps its initial 0, which shows the steps after the failure never ran.
    EXPECT_EQ(store.Find("z")->Value->GetInt(), 0);
    for (const TOpeData& step : failing.Steps)
        for (const auto& operand : step.Operands)
            if (auto* ref = dynamic_cast<TParamVar*>(operand.get())) {
                EXPECT_TRUE(ref->Target.expired());
            }
    // Temporaries leave the store with the run.
    EXPECT_EQ(store.Find("____0"), nullptr);
    EXPECT_EQ(store.Find("____arg"), nullptr);
}

// Builds one stored step by hand.
std::vector<uint8_t> OneStep(uint8_t op, const std::string& target, uint32_t operandCount, int funcRow,
                             const std::function<void(TKwBigStream&)>& operands)
{
    // Each byte sequence holds a count of one step and uses the same layout as the saver.
    TKwBigMemoryStream s;
    WriteU32(s, 1);
    WriteByte(s, op);
    WriteStr(s, target);
    // The operand count is written separately from the operands, so a case can claim more or fewer
    // operands than follow.
    WriteU32(s, operandCount);
    // A negative funcRow writes no row byte, as for operator steps; only function steps carry one.
    if (funcRow >= 0) WriteByte(s, static_cast<uint8_t>(funcRow));
    operands(s);
    return s.TakeBytes();
}

// Writes count integer literals, each as the ptInt kind byte followed by its 32-bit value.
void IntOperands(TKwBigStream& s, int count, int32_t value)
{
    for (int k = 0; k < count; ++k) {
        WriteByte(s, ptInt);
        WriteInt(s, value);
    }
}

// Each damaged record must fail with the "file is damaged" message and leave the parser that was
// loading it unchanged. In the cases, 0x40000000 claims far more operands than the two present,
// and row 126 refuses both one and three arguments.
TEST(Program, DamagedProgramsAreRejectedAndLeaveTheParserAlone)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"plus with one operand", OneStep(ocPlus, "x", 1, -1, [](auto& s) { IntOperands(s, 1, 1); })},
        {"assignment with two", OneStep(ocTo, "x", 2, -1, [](auto& s) { IntOperands(s, 2, 1); })},
        {"element without subscript",
         OneStep(ocDimTo, "____d_0", 1, -1, [](auto& s) { IntOperands(s, 1, 1); })},
        {"too few arguments", OneStep(ocFunc, "____0", 1, 126, [](auto& s) { IntOperands(s, 1, 1); })},
        {"too many arguments", OneStep(ocFunc, "____0", 3, 126, [](auto& s) { IntOperands(s, 3, 1); })},
        {"operand count beyond the data",
         OneStep(ocPlus, "x", 0x40000000, -1, [](auto& s) { IntOperands(s, 2, 1); })},
        {"truncated operand", OneStep(ocTo, "x", 1, -1, [](auto& s) { WriteByte(s, ptFloat); })},
        {"target longer than the data", OneStep(ocTo, std::string(3, 'x'), 1, -1, [](auto&) {})},
    };
    TRukoParser original = Compiled("x = 1");
    std::vector<uint8_t> originalBytes = Saved(original);
    for (Case& c : cases) {
        TKwBigMemoryStream stream(c.bytes);
        // An empty message from ErrorOf is treated as a successful load further down.
        EXPECT_EQ(ErrorOf([&] { original.LoadFromStream(stream); }), "ファイルが破壊されています") << c.what;
        EXPECT_EQ(Saved(original), originalBytes) << c.what;
    }
    // A count of 0xFFFFFFFF with no steps after it only has to fail somehow; the message is not
    // pinned.
    TKwBigMemoryStream huge;
    WriteU32(huge, 0xFFFFFFFF);
    // Writing left the position at the end, so it is rewound before loading.
    huge.SetPosition(0);
    EXPECT_NE(ErrorOf([&] { original.LoadFromStream(huge); }), "");

    // Codes 0 and above 20 load (they are defined to do nothing or fail when run).
    for (uint8_t op : {uint8_t{0}, uint8_t{21}, uint8_t{255}}) {
        TKwBigMemoryStream stream(OneStep(op, "x", 1, -1, [](auto& s) { IntOperands(s, 1, 1); }));
        TRukoParser loaded;
        EXPECT_EQ(ErrorOf([&] { loaded.LoadFromStream(stream); }), "");
    }
}

// A function step the tables cannot run: it loads, and running it stops only its own expression.
TEST(Program, UnknownFunctionRowOrPropertyStopsItsExpressionWhenRun)
{
    // Builds a function step on "btn" and an integer property, then z = 7, so a skipped later step
    // shows as z staying 0.
    auto stepThenAssign = [](const std::string& target, int row, int32_t property) {
        TKwBigMemoryStream s;
        WriteU32(s, 2);
        WriteByte(s, ocFunc);
        WriteStr(s, target);
        WriteU32(s, 2);
        WriteByte(s, static_cast<uint8_t>(row));
        WriteByte(s, ptStr);
        WriteStr(s, "btn");
        IntOperands(s, 1, property);
        WriteByte(s, ocTo);
        WriteStr(s, "z");
        WriteU32(s, 1);
        IntOperands(s, 1, 7);
        return s.TakeBytes();
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"row 169", stepThenAssign("____0", 169, 1),
         "不正な式\r\n\r\n代入先:____0演算タイプ:ocFunc\r\nbtn\r\n1"},
        {"row 255 into a variable", stepThenAssign("x", 255, 1),
         "不正な式\r\n\r\n代入先:x演算タイプ:ocFunc\r\nbtn\r\n1"},
        {"property 171", stepThenAssign("____0", fnGetProp, 171), "GetPropの引数が違います"},
        {"property -1", stepThenAssign("____0", fnGetProp, -1), "GetPropの引数が違います"},
        {"property 200 into a variable", stepThenAssign("x", fnGetProp, 200), "GetPropの引数が違います"},
    };
    for (Case& c : cases) {
        TKwBigMemoryStream stream(c.bytes);
        TRukoParser program;
        ASSERT_EQ(ErrorOf([&] { program.LoadFromStream(stream); }), "") << c.what;
        TParamCollection store;
        store.AddVariable(ptInt, "x").Value->SetInt(3);
        store.AddVariable(ptInt, "z");
        EXPECT_FALSE(program.Execute(store)) << c.what;
        EXPECT_EQ(Cp932ToUtf8(program.LastError), c.error) << c.what;
        // x keeps its 3 even when the failing step targets x.
        EXPECT_EQ(store.Find("x")->Value->GetInt(), 3) << c.what;
        EXPECT_EQ(store.Find("z")->Value->GetInt(), 0) << c.what; // the later step was skipped
        // The same program runs again, and saves as it was stored.
        EXPECT_FALSE(program.Execute(store)) << c.what;
        EXPECT_EQ(Saved(program), c.bytes) << c.what;
    }
}

TEST(Program, UnknownOperatorOnATemporaryReportsTheStep)
{
    // Operator code 21 has no name, which leaves the operator field of the message empty.
    TKwBigMemoryStream stream(OneStep(21, "____0", 1, -1, [](auto& s) {
        WriteByte(s, ptStr);
        WriteStr(s, "v");
    }));
    TRukoParser program;
    program.LoadFromStream(stream);
    TParamCollection store;
    EXPECT_FALSE(program.Execute(store));
    EXPECT_EQ(Cp932ToUtf8(program.LastError), "不正な式\r\n\r\n代入先:____0演算タイプ:\r\nv");
}

// Steps that carry fewer operands than their operator reads, loaded (an unknown operator or a
// function without arguments, where the run form's operand list may be empty) or put together in
// memory: both evaluators fail them as bad steps, leave the store alone and read nothing past the
// operands (the sanitizer build checks the reads).
TEST(Program, StepsWithoutTheirOperandsFailAsBadSteps)
{
    // A program that reaches the evaluator through the loader.
    auto loaded = [](std::vector<uint8_t> bytes) {
        TKwBigMemoryStream stream(bytes);
        TRukoParser program;
        program.LoadFromStream(stream);
        return program;
    };
    // Builds steps directly in Steps, bypassing the loader's checks, with a later z = 7 to show
    // the skip.
    auto inMemory = [](uint8_t op, int row, int operands) {
        TRukoParser program;
        TOpeData& step = program.Steps.emplace_back();
        step.Op = op;
        step.Target = "x";
        step.FuncIndex = static_cast<uint8_t>(row);
        for (int k = 0; k < operands; ++k) {
            auto value = std::make_unique<TParamInt>();
            value->SetInt(5);
            step.Operands.push_back(std::move(value));
        }
        TOpeData& after = program.Steps.emplace_back();
        after.Op = ocTo;
        after.Target = "z";
        auto seven = std::make_unique<TParamInt>();
        seven->SetInt(7);
        after.Operands.push_back(std::move(seven));
        return program;
    };
    struct Case
    {
        const char* what;
        std::function<TRukoParser()> make;
        const char* error;
    } cases[] = {
        {"unknown operator, no operands", [&] { return loaded(OneStep(21, "____0", 0, -1, [](auto&) {})); },
         "不正な式\r\n\r\n代入先:____0演算タイプ:"},
        {"assignment without its operand", [&] { return inMemory(ocTo, 0, 0); },
         "不正な式\r\n\r\n代入先:x演算タイプ:ocTo"},
        {"sum with one operand", [&] { return inMemory(ocPlus, 0, 1); },
         "不正な式\r\n\r\n代入先:x演算タイプ:ocPlus\r\n5"},
        {"comparison with three operands", [&] { return inMemory(ocEqual, 0, 3); },
         "不正な式\r\n\r\n代入先:x演算タイプ:ocEqual\r\n5\r\n5\r\n5"},
        {"element without subscripts", [&] { return inMemory(ocDimTo, 0, 1); },
         "不正な式\r\n\r\n代入先:x演算タイプ:ocDimTo\r\n5"},
        {"IntToHex with one argument", [&] { return inMemory(ocFunc, 1, 1); },
         "不正な式\r\n\r\n代入先:x演算タイプ:ocFunc\r\n5"},
    };
    for (Case& c : cases) {
        // Both Execute and ExecutePlain are checked on every case.
        for (bool plain : {false, true}) {
            TRukoParser program = c.make();
            TParamCollection store;
            store.AddVariable(ptInt, "x").Value->SetInt(3);
            store.AddVariable(ptInt, "z");
            // Running twice must repeat the same message, so nothing from the first failure
            // carries over.
            for (int run = 0; run < 2; ++run) {
                EXPECT_FALSE(plain ? program.ExecutePlain(store) : program.Execute(store)) << c.what;
                EXPECT_EQ(Cp932ToUtf8(program.LastError), c.error) << c.what << (plain ? " (plain)" : "");
            }
            EXPECT_EQ(store.Find("x")->Value->GetInt(), 3) << c.what;
            EXPECT_EQ(store.Find("z")->Value->GetInt(), 0) << c.what; // the later step was skipped
        }
    }
}

// The result comes only from assigning ____arg, so an assignment to s evaluates to none.
// @TextDelay + 1 giving 51 shows a fresh store's delay is 50.
TEST(Program, ResultIsTheLastAssignmentToArg)
{
    TParamCollection store;
    store.AddVariable(ptStr, "s").Value->SetStr("abc");
    EXPECT_EQ(Eval(store, "s"), "string abc");
    EXPECT_EQ(Eval(store, "s = \"x\""), "none");
    // "@Temp" with no variable behind it and "@Result" outside a call have no value.
    EXPECT_EQ(Eval(store, "@Temp"), "none");
    EXPECT_EQ(Eval(store, "@Result"), "none");
    EXPECT_EQ(Eval(store, "@TextDelay + 1"), "int 51");
}

TEST(Program, NestedCalcKeepsItsTemporariesToItself)
{
    // Both Calls run their own "____0".."____2"; the inner ones must not overwrite the outer
    // string temporary holding the first Calc's answer.
    TParamCollection store;
    // Each successful Calc yields the string TRUE, and ++ joins two of them into TRUETRUE.
    // Incomplete or unresolvable text gives FALSE, and blank text gives an empty string.
    EXPECT_EQ(Eval(store, "Calc(\"1 + 2 + 3 + 4\") ++ Calc(\"5\")"), "string TRUETRUE");
    EXPECT_EQ(Eval(store, "Calc(\"1 +\")"), "string FALSE");
    EXPECT_EQ(Eval(store, "Calc(\"nothing\")"), "string FALSE");
    EXPECT_EQ(Eval(store, "Calc(\"  \")"), "string ");
}

// s calls Calc on itself at every level, so only the nesting limit stops it. n counts the levels
// reached, which must be more than one and below MaxEvalNesting, while the outer call still
// reports TRUE.
TEST(Program, CalcWithinCalcIsLimited)
{
    TParamCollection store;
    // Each level counts itself, then runs the same text again.
    store.AddVariable(ptStr, "s").Value->SetStr("Calc(s) ++ Calc(\"n = n + 1\")");
    store.AddVariable(ptInt, "n");
    EXPECT_EQ(Eval(store, "Calc(s)"), "string TRUE");
    int32_t levels = store.Find("n")->Value->GetInt();
    EXPECT_GT(levels, 1);
    EXPECT_LT(levels, MaxEvalNesting);
}

// AssignTemp accepts only a string naming an existing non-system variable. @Temp, a missing name,
// the value 3 of v and @MouseX are all refused. A refusal leaves TempName as it was, and once v is
// accepted @Temp reads and writes through to it: 3 * 2 = 6, then @Temp = 9 sets v.
TEST(Program, AssignTempRefusesSystemVariables)
{
    TParamCollection store;
    store.AddVariable(ptInt, "v").Value->SetInt(3);
    EXPECT_EQ(Eval(store, "AssignTemp(@Temp)"), "flag FALSE");
    EXPECT_EQ(Eval(store, "AssignTemp(\"@Temp\")"), "flag FALSE");
    EXPECT_EQ(Eval(store, "AssignTemp(\"missing\")"), "flag FALSE");
    EXPECT_EQ(store.TempName, "");
    EXPECT_EQ(Eval(store, "AssignTemp(v)"), "flag FALSE"); // the value 3 names no variable
    EXPECT_EQ(Eval(store, "AssignTemp(\"v\")"), "flag TRUE");
    EXPECT_EQ(Eval(store, "@Temp * 2"), "int 6");
    EXPECT_EQ(Eval(store, "AssignTemp(\"@MouseX\")"), "flag FALSE");
    EXPECT_EQ(store.TempName, "v");
    EXPECT_EQ(Eval(store, "@Temp = 9"), "none");
    EXPECT_EQ(store.Find("v")->Value->GetInt(), 9);
}

// PushVar saves v and w and skips @TextDelay and the missing name. PopVar restores v and w but
// leaves TextDelay at 10 and empties PushedSets, and a PopVar with nothing saved still returns
// TRUE.
TEST(Program, PushVarAndPopVarSkipSystemVariables)
{
    TParamCollection store;
    store.AddVariable(ptInt, "v").Value->SetInt(3);
    store.AddVariable(ptStr, "w").Value->SetStr("keep");
    EXPECT_EQ(Eval(store, "PushVar(\"v\", \"@TextDelay\", \"w\", \"missing\")"), "flag TRUE");
    EXPECT_EQ(Eval(store, "v = 8"), "none");
    EXPECT_EQ(Eval(store, "w = \"changed\""), "none");
    EXPECT_EQ(Eval(store, "@TextDelay = 10"), "none");
    EXPECT_EQ(Eval(store, "PopVar()"), "flag TRUE");
    EXPECT_EQ(store.Find("v")->Value->GetInt(), 3);
    EXPECT_EQ(store.Find("w")->Value->GetStr(), "keep");
    EXPECT_EQ(store.TextDelay, 10);
    EXPECT_TRUE(store.PushedSets.empty());
    EXPECT_EQ(Eval(store, "PopVar()"), "flag TRUE"); // nothing left: no effect
}

} // namespace
} // namespace ruko::testing

namespace ruko::testing {
namespace {

// Names are looked up again on every run. The depth-1 local v counts only once CurrentScope is 1,
// giving 20. Removing the depth-0 v leaves none at scope 0. "V" holding the string "3" is found
// despite the case and gives 30.
TEST(Program, RerunsSeeTheStoreAsItIsNow)
{
    TParamCollection store;
    store.AddVariable(ptInt, "v").Value->SetInt(1);
    TRukoParser program = Compiled("v * 10");
    program.Execute(store);
    EXPECT_EQ(Describe(program.Result.get()), "int 10");

    TParamCollectionItem& local = store.AddVariable(ptInt, "v");
    local.Value->SetInt(2);
    local.Local = 1;
    local.ScopeId = 1;
    program.Execute(store);
    EXPECT_EQ(Describe(program.Result.get()), "int 10"); // the local belongs to depth 1
    store.CurrentScope = 1;
    program.Execute(store);
    EXPECT_EQ(Describe(program.Result.get()), "int 20");
    store.CurrentScope = 0;
    store.Remove(*store.Find("v"));
    program.Execute(store);
    EXPECT_EQ(Describe(program.Result.get()), "none");
    store.AddVariable(ptStr, "V").Value->SetStr("3");
    program.Execute(store);
    EXPECT_EQ(Describe(program.Result.get()), "int 30");

    // The same program against another store.
    TParamCollection other;
    other.AddVariable(ptInt, "v").Value->SetInt(4);
    program.Execute(other);
    EXPECT_EQ(Describe(program.Result.get()), "int 40");
}

} // namespace
} // namespace ruko::testing

namespace ruko::testing {
namespace {

// PopVar removes the string v that is this very step's target and restores the pushed int. Writing
// the result must not touch the freed variable, so v ends as int 6.
TEST(Program, FunctionMayFreeItsOwnResultVariable)
{
    TParamCollection store;
    store.AddVariable(ptInt, "v").Value->SetInt(6);
    store.PushVariables({"v"});
    store.Remove(*store.Find("v"));
    store.AddVariable(ptStr, "v").Value->SetStr("other kind");

    TRukoParser program;
    TOpeData& step = program.Steps.emplace_back();
    step.Op = ocFunc;
    step.Target = "v";
    step.FuncIndex = fnPopVar;
    EXPECT_TRUE(program.Execute(store));
    EXPECT_EQ(store.Find("v")->Value->GetVarType(), ptInt);
    EXPECT_EQ(store.Find("v")->Value->GetInt(), 6);
}

} // namespace
} // namespace ruko::testing

namespace ruko::testing {
namespace {

// EvalText returns true whenever the text compiles. A blank or incomplete text returns false,
// while a run failure such as an unknown name still returns true.
TEST(Program, EvalTextReportsOnlyWhetherTheTextCompiled)
{
    TParamCollection store;
    store.AddVariable(ptInt, "n");
    EXPECT_FALSE(EvalText("  \t ", store));
    EXPECT_FALSE(EvalText("n = ", store));
    EXPECT_TRUE(EvalText("  n = 4 * 2  ", store));
    EXPECT_EQ(store.Find("n")->Value->GetInt(), 8);
    EXPECT_TRUE(EvalText("n = missing", store)); // compiled; the run's failure is swallowed
    EXPECT_EQ(store.Find("n")->Value->GetInt(), 8);
}

} // namespace
} // namespace ruko::testing
