// Fills a card table the size of a 10,000-series run: 60,000 records of 169 fields.
#include "MemTable.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

namespace {

// Five texts, two integers and 18 * 9 = 162 cells make up the record layout. The field pointers
// are kept here so that Fill reaches each field directly, without a lookup by name in the timed
// loop.
struct CardTable {
    TMemTable table;
    std::vector<TMemField*> texts;
    TMemField* num;
    TMemField* series;
    std::vector<TMemField*> cells;

    CardTable() {
        for (const char* name : {"Title", "Subtitle"})
            texts.push_back(table.AddField(QString::fromLatin1(name), TFieldType::WideString, 64));
        for (const char* name : {"Field1", "Field2", "Field3"})
            texts.push_back(table.AddField(QString::fromLatin1(name), TFieldType::WideString, 128));
        num = table.AddField(QStringLiteral("Num"), TFieldType::Integer);
        series = table.AddField(QStringLiteral("Series"), TFieldType::Integer);
        // Cells are stored row by row, so the field for row r and column c sits at index (r - 1) *
        // 9 + c - 1. Fill relies on this order.
        for (int r = 1; r <= 18; ++r)
            for (int c = 1; c <= 9; ++c)
                cells.push_back(table.AddField(QStringLiteral("R%1C%2").arg(r).arg(c), TFieldType::WideString, 2));
    }

    void Fill(int records) {
        const QString values[] = {QStringLiteral("Tombola di Natale"), QStringLiteral("Parrocchia di San Marco"),
                                  QStringLiteral("Campo libero uno"), QStringLiteral("Campo libero due"),
                                  QStringLiteral("Campo libero tre")};
        table.SetActive(false);
        table.SetActive(true);
        for (int k = 0; k < records; ++k) {
            table.Append();
            // Three lines of a card: five numbers in each, the rest null.
            for (int line = 0; line < 3; ++line)
                for (int j = 0; j < 5; ++j) {
                    // Steps of two modulo 9 give five different columns in a line. With k = 0 the
                    // second line takes columns 2, 4, 6, 8 and 1.
                    const int col = (k + line * 2 + j * 2) % 9;
                    // Values run from 1 to 89, so their text fits the two-character cells. Column
                    // 3 with k + j = 4 gets 35.
                    cells[static_cast<std::size_t>(line * 9 + col)]->SetAsInteger(col * 10 + (k + j) % 9 + 1);
                }
            num->SetAsInteger(k + 1);
            for (std::size_t t = 0; t < texts.size(); ++t)
                texts[t]->SetAsString(values[t]);
            // Six consecutive cards share a series: k = 0 to 5 give 1, k = 6 gives 2.
            series->SetAsInteger(k / 6 + 1);
            table.Post();
        }
    }
};

void BM_FillCardTable(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    std::size_t used = 0;
    std::size_t heap = 0;
    for (auto _ : state) {
        // Read before the table exists and again while it is still alive, so the difference
        // includes its field definitions.
        const std::size_t before = mallinfo2().uordblks;
        CardTable t;
        t.Fill(records);
        used = t.table.MemoryUsed();
        heap = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(t.table.RecordCount());
    }
    state.counters["table_bytes"] = static_cast<double>(used);
    state.counters["heap_bytes"] = static_cast<double>(heap);
    state.counters["records"] = records;
}

BENCHMARK(BM_FillCardTable)->Arg(60000)->Unit(benchmark::kMillisecond);

} // namespace
