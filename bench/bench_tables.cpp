// Data tables: loading a tab-separated file of 10,000 records of 8 fields (2 int, 2 float, 1 bool,
// 3 strings of 32), selecting by a string field exactly, ignoring case and by the partial rule
// (the field's text inside the searched value), and sorting by an int descending then a string
// ascending. Each beside SQLite on the same rows in the same run (names ending in "_sqlite"):
// in memory, statements prepared outside the loop, no index on either side, row numbers
// collected, BINARY and NOCASE matching our orders. After the table, each pair's CPU times and
// their ratio (SQLite's over ours: above 1 means we are faster).
#include "base/text.h"
#include "io/bigstream.h"
#include "params/param.h"
#include "records/dbtable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

#ifdef RUKO_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

using namespace ruko;

constexpr int RecordCount = 10000;

// The field declarations of the file's first line and the three string criteria.
const char* const Header = "id int\tscore int\trate float\tweight float\tdone bool\tname string 32\t"
                           "kana string 32\tnote string 32";
const char* const ExactName = "Name0042";
const char* const AnyCaseName = "NAME0042";

// Names of 8 characters from 1,000 (about ten records each, in three spellings of case); notes
// with escapes and CP932 characters whose trail bytes are no letters, so both case rules agree.
std::string TableText()
{
    std::mt19937 random(15);
    std::string text = Header;
    text += "\r\n";
    const char* const spellings[] = {"Name", "name", "NAME"};
    for (int r = 0; r < RecordCount; ++r) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%d\t%d\t%d.%02d\t%d.5\t%s\t%s%04u\t\x82\xa0%05u\x82\xa2\tnote \\\"%u\\\"\r\n", r,
                      int(random() % 2000) - 1000, int(random() % 100), int(random() % 100),
                      int(random() % 50), random() % 2 ? "TRUE" : "FALSE", spellings[random() % 3],
                      unsigned(random() % 1000), unsigned(random() % 100000), unsigned(random()));
        text += line;
    }
    return text;
}

const std::string& Text()
{
    static const std::string text = TableText();
    return text;
}

// The searched value of the partial rule: a sentence holding twenty names.
std::string PartialValue()
{
    std::string value = "the winners are";
    for (int k = 0; k < 20; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, " Name%04d,", k * 47);
        value += name;
    }
    return value + " and nobody else";
}

std::unique_ptr<TDBTable> LoadOurs()
{
    auto table = std::make_unique<TDBTable>();
    if (!table->LoadFromText(Text())) throw std::runtime_error("the table did not load");
    return table;
}

std::unique_ptr<TCustomParam> Strs(std::vector<std::string> items)
{
    auto p = std::make_unique<TParamStr>();
    p->Data = std::move(items);
    return p;
}

std::unique_ptr<TCustomParam> Flags(std::vector<uint8_t> items)
{
    auto p = std::make_unique<TParamFlag>();
    p->Data = std::move(items);
    return p;
}

enum TMatch
{
    Exact,
    AnyCase,
    Partial
};

std::vector<int32_t> SelectOurs(TDBTable& table, TMatch match)
{
    static const auto names = Strs({"name"});
    static const auto exact = Strs({ExactName}), anyCase = Strs({AnyCaseName}),
                      partial = Strs({PartialValue()});
    std::vector<int32_t> rows;
    const TCustomParam& values = match == Exact ? *exact : match == AnyCase ? *anyCase : *partial;
    table.Select(rows, names.get(), &values, match == AnyCase, match == Partial);
    return rows;
}

void BM_LoadTsv(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadOurs());
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_LoadTsv)->Unit(benchmark::kMillisecond);

void BM_Select(benchmark::State& state)
{
    auto table = LoadOurs();
    const auto match = TMatch(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(SelectOurs(*table, match));
    state.counters["rows"] = double(SelectOurs(*table, match).size());
}
BENCHMARK(BM_Select)->ArgName("exact_anycase_partial")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The in-place reorder of the records counts; putting the unsorted records back does not.
void BM_Sort(benchmark::State& state)
{
    auto table = LoadOurs();
    TKwBigMemoryStream unsorted;
    table->SaveToStream(unsorted);
    const auto names = Strs({"score", "name"});
    const auto descending = Flags({1, 0});
    for (auto _ : state) {
        state.PauseTiming();
        unsorted.SetPosition(0);
        table->LoadFromStream(unsorted, 0);
        state.ResumeTiming();
        table->Sort(*names, *descending);
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

#ifdef RUKO_HAVE_SQLITE
struct TSqlite
{
    sqlite3* Db = nullptr;
    explicit TSqlite()
    {
        if (sqlite3_open(":memory:", &Db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        Exec("CREATE TABLE t(id INTEGER, score INTEGER, rate REAL, weight REAL, done INTEGER, name TEXT, "
             "kana TEXT, note TEXT)");
    }
    ~TSqlite() { sqlite3_close(Db); }
    void Exec(const char* sql)
    {
        if (sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(Db));
    }
    sqlite3_stmt* Prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(Db));
        return statement;
    }
};

// The same file into the same rows: lines split at tabs, the escapes undone, numbers converted.
void LoadSqlite(TSqlite& db, sqlite3_stmt* insert)
{
    db.Exec("DELETE FROM t");
    db.Exec("BEGIN");
    std::string_view text = Text();
    text.remove_prefix(text.find('\n') + 1);
    std::string unescaped;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        unescaped.clear();
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                unescaped += line[++i];
            else
                unescaped += line[i];
        std::string_view rest = unescaped;
        for (int column = 1; column <= 8; ++column) {
            const size_t tab = rest.find('\t');
            const std::string cell(rest.substr(0, tab));
            rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
            if (column <= 2)
                sqlite3_bind_int(insert, column, int(std::strtol(cell.c_str(), nullptr, 10)));
            else if (column <= 4)
                sqlite3_bind_double(insert, column, std::strtod(cell.c_str(), nullptr));
            else if (column == 5)
                sqlite3_bind_int(insert, column, cell == "TRUE");
            else
                sqlite3_bind_text(insert, column, cell.data(), int(cell.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    db.Exec("COMMIT");
}

std::vector<int32_t> RowNumbers(sqlite3_stmt* query)
{
    std::vector<int32_t> rows;
    while (sqlite3_step(query) == SQLITE_ROW)
        rows.push_back(sqlite3_column_int(query, 0) - 1);
    sqlite3_reset(query);
    return rows;
}

sqlite3_stmt* SelectStatement(TSqlite& db, TMatch match)
{
    static const std::string partial = PartialValue();
    const char* const sql[] = {"SELECT rowid FROM t WHERE name = ?1",
                               "SELECT rowid FROM t WHERE name = ?1 COLLATE NOCASE",
                               "SELECT rowid FROM t WHERE instr(?1, name) > 0 AND name <> ''"};
    sqlite3_stmt* query = db.Prepare(sql[match]);
    const std::string value = match == Exact ? ExactName : match == AnyCase ? AnyCaseName : partial;
    sqlite3_bind_text(query, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return query;
}

void BM_LoadTsv_sqlite(benchmark::State& state)
{
    TSqlite db;
    sqlite3_stmt* insert = db.Prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    for (auto _ : state)
        LoadSqlite(db, insert);
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_LoadTsv_sqlite)->Unit(benchmark::kMillisecond);

void BM_Select_sqlite(benchmark::State& state)
{
    TSqlite db;
    sqlite3_stmt* insert = db.Prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    LoadSqlite(db, insert);
    sqlite3_finalize(insert);
    const auto match = TMatch(state.range(0));
    sqlite3_stmt* query = SelectStatement(db, match);
    // Both sides answer the same rows, or the comparison means nothing.
    auto table = LoadOurs();
    const std::vector<int32_t> rows = RowNumbers(query);
    if (rows != SelectOurs(*table, match)) state.SkipWithError("SQLite selects other rows");
    for (auto _ : state)
        benchmark::DoNotOptimize(RowNumbers(query));
    sqlite3_finalize(query);
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_Select_sqlite)
    ->ArgName("exact_anycase_partial")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

void BM_Sort_sqlite(benchmark::State& state)
{
    TSqlite db;
    sqlite3_stmt* insert = db.Prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    LoadSqlite(db, insert);
    sqlite3_finalize(insert);
    // The keys in the order each side gives must agree.
    sqlite3_stmt* keys = db.Prepare("SELECT score, name FROM t ORDER BY score DESC, name ASC");
    auto table = LoadOurs();
    table->Sort(*Strs({"score", "name"}), *Flags({1, 0}));
    for (int32_t r = 0; sqlite3_step(keys) == SQLITE_ROW; ++r) {
        int32_t score = 0;
        std::string name;
        table->GetInt(r, 1, score);
        table->GetStr(r, 5, name);
        if (score != sqlite3_column_int(keys, 0) ||
            name != reinterpret_cast<const char*>(sqlite3_column_text(keys, 1)))
            state.SkipWithError("SQLite sorts in another order");
    }
    sqlite3_finalize(keys);
    sqlite3_stmt* query = db.Prepare("SELECT rowid FROM t ORDER BY score DESC, name ASC");
    for (auto _ : state)
        benchmark::DoNotOptimize(RowNumbers(query));
    sqlite3_finalize(query);
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_Sort_sqlite)->Unit(benchmark::kMillisecond);
#endif

// Prints, after the table, the CPU time of each benchmark beside its "_sqlite" twin.
class TRatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times_[run.benchmark_name()] =
                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %12s %12s %8s\n", "pair", "ours (s)", "sqlite (s)", "ratio");
        for (const auto& [name, seconds] : times_) {
            const size_t slash = name.find('/');
            const std::string twin =
                name.substr(0, slash) + "_sqlite" + (slash == std::string::npos ? "" : name.substr(slash));
            auto other = times_.find(twin);
            if (other != times_.end())
                std::printf("%-40s %12.6f %12.6f %8.2f\n", name.c_str(), seconds, other->second,
                            other->second / seconds);
        }
    }

  private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
