// Memo expressions are evaluated once per record: the cached field
// expression must cost little more than the host's own lookup.

#include "Script.h"

#include <benchmark/benchmark.h>

namespace {

// A host with almost no work of its own: each field yields Value and each variable 3, whatever
// name is asked for. The timings therefore show the cost of the script side.
class BenchHost : public TScriptHost {
public:
    bool FindObject(const QString&, void*&) override { return false; }
    bool GetProperty(void*, const QString&, Variant&) override { return false; }
    bool SetProperty(void*, const QString&, const Variant&) override { return true; }
    bool CallMethod(void*, const QString&, const QList<Variant>&, Variant&) override { return false; }
    bool GetDataField(const QString&, const QString&, Variant& value) override {
        value = Value;
        return true;
    }
    bool GetVariable(const QString&, Variant& value) override {
        value = 3;
        return true;
    }
    bool CallFunction(const QString&, const QList<Variant>&, Variant&) override { return false; }
    Variant Value = QStringLiteral("42");
};

void BM_EvaluateCachedField(benchmark::State& state) {
    BenchHost host;
    TScript script(&host);
    // Compiled once outside the loop; the empty program only makes the script ready to evaluate
    // expressions.
    script.Compile(QStringLiteral("begin end."));
    const QString expr = QStringLiteral("dataset.\"R1C1\"");
    // The same expression text is passed each time, as a memo does from record to record.
    for (auto _ : state)
        benchmark::DoNotOptimize(script.Evaluate(expr));
}
BENCHMARK(BM_EvaluateCachedField);

void BM_ExpandMemoText(benchmark::State& state) {
    BenchHost host;
    TScript script(&host);
    script.Compile(QStringLiteral("begin end."));
    // Two field references between literal pieces of text; the host answers both with 42.
    const QString text = QStringLiteral("cartella # [dataset.\"Num\"] serie # [dataset.\"Series\"]");
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandMemoText(text, script));
}
BENCHMARK(BM_ExpandMemoText);

void BM_EvaluateFunction(benchmark::State& state) {
    BenchHost host;
    TScript script(&host);
    // The function is defined in the script itself and needs nothing from the host, so this
    // measures a call and one assignment.
    script.Compile(QStringLiteral("function LinesPerRecord: Integer; begin Result := 3; end; begin end."));
    for (auto _ : state)
        benchmark::DoNotOptimize(script.Evaluate(QStringLiteral("LinesPerRecord")));
}
BENCHMARK(BM_EvaluateFunction);

void BM_LoopMillionSteps(benchmark::State& state) {
    // No host is given, because the function uses only its own variables.
    TScript script;
    // One evaluation runs the loop body 100,000 times, so a result of 10 ms means 100 ns per step.
    script.Compile(QStringLiteral("function Sum: Integer; var i: Integer; begin for i := 1 to 100000 do "
                                  "Result := Result + i mod 7; end; begin end."));
    for (auto _ : state)
        benchmark::DoNotOptimize(script.Evaluate(QStringLiteral("Sum")));
}
BENCHMARK(BM_LoopMillionSteps)->Unit(benchmark::kMillisecond);

} // namespace
