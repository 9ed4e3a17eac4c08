// Expression programs over a store of 5,000 variables, side by side with Lua 5.4 running the same
// computations on 5,000 globals; a title's loop (a While over Calc commands with a call) through
// the call manager beside the same loop in Lua; and the compiler's time per 100 characters.
#include "engine_fixture.h"

#include "base/text.h"
#include "params/buildparser.h"
#include "params/paramcollection.h"
#include "params/rukoparser.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

using namespace ruko;

namespace {

// Both sides fill this many integer variables (v0 to v4999), so every lookup searches a large
// store; the workloads only name variables inside this range (v1, v10, v2000, v4999).
constexpr int StoreSize = 5000;

// One comparison case; its name builds the registered names "Ruko/…", "Lua/…" and "Alternating/…"
// and the keys TRatioReporter looks up, so renaming one side alone breaks the table row.
struct TWorkload
{
    const char* name;
    // Compiled with CompileText; its step count is the work unit for both sides' rates.
    const char* ruko;
    // Loaded as a Lua chunk whose globals were set by FillLua.
    const char* lua;
};

// Each pair computes the same thing; Lua's integer division and ".." stand for "/" and "++".
const TWorkload Workloads[] = {
    {"arithmetic", "x = (v10 + v2000) * 3 - v4999 / 7 + v1 % 5",
     "x = (v10 + v2000) * 3 - v4999 // 7 + v1 % 5"},
    {"comparison", "f = (v10 > v20) & (v30 <= v40) | (v50 <> v60)",
     "f = (v10 > v20) and (v30 <= v40) or (v50 ~= v60)"},
    {"concatenation", "s = s0 ++ \"abc\" ++ v12", "s = s0 .. \"abc\" .. v12"},
    {"elements", "x = grid[i, 3] + grid[i + 1, 2] * 2", "x = grid[i][4] + grid[i + 1][3] * 2"},
};

// Gives vk the value k * 7 + 1, the same formula FillLua uses, so both sides compute on equal
// numbers: the arithmetic workload gives (71 + 14001) * 3 - 34994 / 7 + 8 % 5 = 42216 - 4999 + 3 =
// 37220.
void FillStore(TParamCollection& store)
{
    for (int k = 0; k < StoreSize; ++k)
        store.AddVariable(ptInt, "v" + std::to_string(k)).Value->SetInt(k * 7 + 1);
    // x, f and s start without values because they are only the workloads' result targets.
    store.AddVariable(ptInt, "x");
    store.AddVariable(ptFlag, "f");
    store.AddVariable(ptStr, "s");
    store.AddVariable(ptStr, "s0").Value->SetStr("start");
    // i is the row index for the elements workload: 2 here, and 2 in FillLua.
    store.AddVariable(ptInt, "i").Value->SetInt(2);
    // The grid gets 10 × 10 dimensions and is filled through flat indices 0..99, where element k
    // holds k.
    TCustomParam& grid = *store.AddVariable(ptInt, "grid").Value;
    grid.SetDims({10, 10});
    for (int k = 0; k < 100; ++k)
        grid.SetIntAt(k, k);
}

// Mirrors FillStore; x, f and s are left out because a Lua assignment creates the global. Each
// setglobal pops its value, so the stack is back where it started, and the chunk loaded later is
// at index -1.
void FillLua(lua_State* L)
{
    for (int k = 0; k < StoreSize; ++k) {
        lua_pushinteger(L, k * 7 + 1);
        lua_setglobal(L, ("v" + std::to_string(k)).c_str());
    }
    lua_pushstring(L, "start");
    lua_setglobal(L, "s0");
    lua_pushinteger(L, 2);
    lua_setglobal(L, "i");
    // The outer table stays at -1 until the setglobal at the end.
    lua_createtable(L, 10, 0);
    for (int r = 0; r < 10; ++r) {
        lua_createtable(L, 10, 0);
        for (int c = 0; c < 10; ++c) {
            lua_pushinteger(L, r * 10 + c);
            // The value is pushed above the inner table, so the inner table is at -2; Lua columns
            // are 1-based (c + 1). That is why the Lua workload writes grid[i][4] where the Ruko
            // one writes grid[i, 3]: in Lua, grid[2][4] + grid[3][3] * 2 = 23 + 32 * 2 = 87.
            lua_rawseti(L, -2, c + 1);
        }
        // Stores the inner table in the outer one under the 0-based row r and pops it.
        lua_rawseti(L, -2, r);
    }
    lua_setglobal(L, "grid");
}

// The program is compiled once, outside the timing. One untimed Execute checks that the workload
// succeeds, so a failing program is reported as skipped rather than timed.
void BM_Ruko(benchmark::State& state, const TWorkload* work)
{
    TParamCollection store;
    FillStore(store);
    TRukoParser program;
    CompileText(work->ruko, program);
    if (!program.Execute(store)) {
        state.SkipWithError("program failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(program.Execute(store));
    // Items are the compiled steps, so the library's items_per_second is steps per second;
    // TRatioReporter reads that counter under this benchmark's name.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(program.Steps.size()));
    state.counters["steps"] = static_cast<double>(program.Steps.size());
}

// The loop a title runs: commands through the call manager, a call with an argument and a result.
// Counted in iterations on both sides.
constexpr int LoopIterations = 100000;

// Each pass adds i * 2 to x, passes i as text to sub.rsb, gets back i % 7 as text in r and
// subtracts it. The page's var lines begin i at 0 on each run.
const std::map<std::string, std::string> TitleLoopPages = {
    {"main.rsb", "var int i = 0\nvar int x = 0\nvar int r = 0\nwhile i < " + std::to_string(LoopIterations) +
                     "\n  calc x = x + i * 2\n  call sub.rsb(i) -> r\n  calc x = x - r\n"
                     "loop i = i + 1\n[yield] calc i = i\n"},
    {"sub.rsb", "calc @Result = IntToStr(StrToIntDef(@ParamStr[0], 0) % 7)\nexit\n"},
};

// Globals as the store's variables are; the argument goes over as text as a call's does.
const std::string LuaTitleLoop = "function sub(p) return tostring(math.tointeger(tonumber(p)) % 7) end\n"
                                 "i = 0 x = 0 r = 0\n"
                                 "while i < " +
                                 std::to_string(LoopIterations) +
                                 " do\n  x = x + i * 2\n  r = tonumber(sub(tostring(i)))\n  x = x - r\n"
                                 "  i = i + 1\nend\n";

// Counts the run as complete only if i reached LoopIterations after a single Step, so a Step that
// stopped early inside the loop is caught.
bool RunRukoTitleLoop(bench::TEngineFixture& engine)
{
    engine.calls->Start("main.rsb");
    engine.calls->Step();
    return engine.Int("i") == LoopIterations;
}

// Items are loop passes, not steps, so the rate compares directly with BM_LuaTitleLoop.
void BM_RukoTitleLoop(benchmark::State& state)
{
    bench::TEngineFixture engine(TitleLoopPages);
    for (auto _ : state)
        if (!RunRukoTitleLoop(engine)) state.SkipWithError("the loop did not finish in one step");
    state.SetItemsProcessed(state.iterations() * LoopIterations);
}

void BM_LuaTitleLoop(benchmark::State& state)
{
    // lua_close is the deleter, so the state is closed on every return path, including the skip
    // paths.
    std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
    luaL_openlibs(L.get());
    // On failure, the error message is at the top of the stack and becomes the skip reason; on
    // success, the compiled chunk stays at -1.
    if (luaL_loadstring(L.get(), LuaTitleLoop.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L.get(), -1));
        return;
    }
    for (auto _ : state) {
        // lua_pcall pops the function it calls, so the chunk is copied first. Without the copy,
        // the second iteration would have no function to call. With zero results, the stack
        // returns to just the chunk.
        lua_pushvalue(L.get(), -1);
        if (lua_pcall(L.get(), 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L.get(), -1));
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * LoopIterations);
}

// The Lua rate is counted in Ruko steps too.
void BM_Lua(benchmark::State& state, const TWorkload* work)
{
    std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
    luaL_openlibs(L.get());
    FillLua(L.get());
    if (luaL_loadstring(L.get(), work->lua) != LUA_OK) {
        state.SkipWithError(lua_tostring(L.get(), -1));
        return;
    }
    // Compiled only to count its steps; it is never executed here.
    TRukoParser program;
    CompileText(work->ruko, program);
    for (auto _ : state) {
        lua_pushvalue(L.get(), -1);
        if (lua_pcall(L.get(), 0, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L.get(), -1));
            return;
        }
    }
    // Counted in our steps so the two rates compare the same work.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(program.Steps.size()));
}

// Measures CPU time of the calling thread, so time while the thread is descheduled is not counted.
// For example, tv_sec 3 and tv_nsec 500000000 give 3.5.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Both sides in one benchmark, alternating in short rounds of thread time, so a shared machine's
// load falls on both alike; the ratio the table prints comes from here.
void BM_Alternating(benchmark::State& state, const TWorkload* work)
{
    TParamCollection store;
    FillStore(store);
    TRukoParser program;
    CompileText(work->ruko, program);
    std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
    luaL_openlibs(L.get());
    FillLua(L.get());
    // Both sides are checked once before timing; inside the loop, Lua's call results go unchecked.
    if (!program.Execute(store) || luaL_loadstring(L.get(), work->lua) != LUA_OK) {
        state.SkipWithError("workload failed");
        return;
    }
    // Each side runs this many times per benchmark iteration, so each timed slice is long enough
    // for the thread clock and short enough to alternate often.
    constexpr int Round = 20000;
    double rukoSeconds = 0, luaSeconds = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int k = 0; k < Round; ++k)
            benchmark::DoNotOptimize(program.Execute(store));
        double t1 = ThreadSeconds();
        for (int k = 0; k < Round; ++k) {
            lua_pushvalue(L.get(), -1);
            lua_pcall(L.get(), 0, 0, 0);
        }
        rukoSeconds += t1 - t0;
        luaSeconds += ThreadSeconds() - t1;
    }
    // Both rates share one unit, Ruko steps. The ratio is luaSeconds / rukoSeconds, so 0.2 s for
    // Ruko against 0.4 s for Lua gives 2.0, meaning Ruko is twice as fast.
    double steps =
        static_cast<double>(state.iterations()) * Round * static_cast<double>(program.Steps.size());
    state.counters["ruko_steps_per_s"] = steps / rukoSeconds;
    state.counters["lua_same_per_s"] = steps / luaSeconds;
    state.counters["ratio"] = luaSeconds / rukoSeconds;
}

// The title loop on both sides in turns, in thread time; the table's ratio comes from here.
void BM_AlternatingTitleLoop(benchmark::State& state)
{
    // Each iteration runs one full loop on each side. The counters keep the "steps" names
    // TRatioReporter looks for, though they hold loop passes.
    bench::TEngineFixture engine(TitleLoopPages);
    std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), lua_close);
    luaL_openlibs(L.get());
    if (luaL_loadstring(L.get(), LuaTitleLoop.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L.get(), -1));
        return;
    }
    double rukoSeconds = 0, luaSeconds = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!RunRukoTitleLoop(engine)) state.SkipWithError("the loop did not finish in one step");
        double t1 = ThreadSeconds();
        lua_pushvalue(L.get(), -1);
        lua_pcall(L.get(), 0, 0, 0);
        rukoSeconds += t1 - t0;
        luaSeconds += ThreadSeconds() - t1;
    }
    // Loop passes are the unit on both sides, the same as BM_RukoTitleLoop and BM_LuaTitleLoop.
    const double loops = static_cast<double>(state.iterations()) * LoopIterations;
    state.counters["ruko_steps_per_s"] = loops / rukoSeconds;
    state.counters["lua_same_per_s"] = loops / luaSeconds;
    state.counters["ratio"] = luaSeconds / rukoSeconds;
}

// A typical line of script text, about 100 characters.
const char* const CompileSample =
    "result = IntToStr(Max(score[i, 2] * 10, best + 1), 3) ++ \"点\" ++ (total - bonus) / 2 <> \"\" & flag";

void BM_CompilePer100Chars(benchmark::State& state)
{
    // Timed on the converted text, so "chars" counts bytes of that text, not source characters.
    std::string text = Utf8ToCp932(CompileSample);
    for (auto _ : state) {
        TRukoParser program;
        CompileText(text, program);
        benchmark::DoNotOptimize(program.Steps.data());
    }
    state.counters["chars"] = static_cast<double>(text.size());
    // kIsRate divides by time, giving hundreds of characters per second; kInvert flips it to
    // seconds per 100 characters. For example, 1,000 runs of a 200-byte text in 0.01 s give 2,000
    // hundreds per 0.01 s, which is 5 µs per 100 characters.
    state.counters["per100chars"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * text.size() / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Prints, after the table, both rates of each workload and their ratio.
class TRatioReporter : public benchmark::ConsoleReporter
{
  public:
    // Prints the normal table first, then records each run's items_per_second under its benchmark
    // name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) rates_[run.benchmark_name()] = rate->second;
            auto ruko = run.counters.find("ruko_steps_per_s");
            auto lua = run.counters.find("lua_same_per_s");
            if (ruko != run.counters.end() && lua != run.counters.end()) {
                // The text after the first '/' turns "Alternating/arithmetic" into
                // "Ruko/arithmetic" and "Lua/arithmetic". Alternating runs are registered after
                // the separate ones, so they report later and overwrite those rates.
                std::string name = run.benchmark_name().substr(run.benchmark_name().find('/') + 1);
                rates_["Ruko/" + name] = ruko->second;
                rates_["Lua/" + name] = lua->second;
            }
        }
    }
    // Workloads measured alternately (Alternating/...) replace their separate rates.
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %16s %16s %8s\n", "workload", "ruko steps/s", "lua (same) /s", "ruko/lua");
        auto line = [&](const std::string& name, const std::string& ruko, const std::string& lua) {
            // operator[] inserts 0 for a run that did not happen (for example, one filtered out),
            // so its row prints 0 and the l > 0 guard keeps the ratio at 0.
            double r = rates_[ruko], l = rates_[lua];
            // The last column is the Ruko rate over the Lua rate.
            std::printf("%-14s %16.0f %16.0f %8.3f\n", name.c_str(), r, l, l > 0 ? r / l : 0.0);
        };
        for (const TWorkload& work : Workloads)
            line(work.name, std::string("Ruko/") + work.name, std::string("Lua/") + work.name);
        // Iterations/s; measured in turns (Alternating/title loop) where that ran.
        if (rates_.count("Ruko/title loop"))
            line("title loop", "Ruko/title loop", "Lua/title loop");
        else
            line("title loop", "RukoTitleLoop", "LuaTitleLoop");
    }

  private:
    // Rates by benchmark name, plus the "Ruko/…" and "Lua/…" entries made from alternating runs.
    std::map<std::string, double> rates_;
};

} // namespace

int main(int argc, char** argv)
{
    for (const TWorkload& work : Workloads) {
        // The &work pointer refers into the static Workloads array, so it stays valid for every
        // run.
        benchmark::RegisterBenchmark((std::string("Ruko/") + work.name).c_str(), BM_Ruko, &work);
        benchmark::RegisterBenchmark((std::string("Lua/") + work.name).c_str(), BM_Lua, &work);
    }
    // Registered after the separate runs so their results overwrite those rates in TRatioReporter.
    for (const TWorkload& work : Workloads)
        benchmark::RegisterBenchmark((std::string("Alternating/") + work.name).c_str(), BM_Alternating, &work)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RukoTitleLoop", BM_RukoTitleLoop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LuaTitleLoop", BM_LuaTitleLoop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Alternating/title loop", BM_AlternatingTitleLoop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CompilePer100Chars", BM_CompilePer100Chars);
    // Called after registration so flags such as a filter apply to all of the benchmarks above.
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
