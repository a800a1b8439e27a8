/*
 * Checks how memo text is expanded: each bracketed expression is evaluated by the script and
 * replaced by its printed value, while the text around it is kept. The fixture gives every test a
 * fresh host with fields and variables, and a script with one compiled function. Expressions can
 * therefore draw on data, report variables and script code alike.
 */
#include "FakeHost.h"
#include "Script.h"

#include <gtest/gtest.h>

namespace {

struct MemoCase {
    const char* Text;
    const char* Expected;
};

class MemoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host.Fields.insert(QStringLiteral("Num"), 7);
        host.Fields.insert(QStringLiteral("Series"), 31);
        host.Fields.insert(QStringLiteral("R1C1"), QStringLiteral("42"));
        // This field exists but is null, so it prints as nothing. A field that is absent, such as
        // Manca below, raises instead.
        host.Fields.insert(QStringLiteral("R4C1"), Variant());
        host.Fields.insert(QStringLiteral("Title"), QStringLiteral("Tombola [di Natale]"));
        host.Vars.insert(QStringLiteral("Page#"), 2);
        host.Vars.insert(QStringLiteral("TotalPages#"), 5);
        host.Vars.insert(QStringLiteral("Autore"), QStringLiteral("Kestrilo"));
        // A fatal failure during set-up makes the test framework skip the test body, so no test
        // runs on a script that did not compile.
        ASSERT_TRUE(script.Compile(
            QStringLiteral("function Doppio(n: Integer): Integer; begin Result := n * 2; end;\nbegin end.")));
    }
    // Must be declared before script, which keeps its address; members are destroyed in reverse
    // order, so the host also outlives the script.
    FakeHost host;
    TScript script{&host};
};

// Adds parameters to the shared fixture, which the unparameterised tests below use without them.
class MemoText : public MemoFixture, public ::testing::WithParamInterface<MemoCase> {};

TEST_P(MemoText, ExpandsEveryBracketedExpression) {
    const MemoCase& c = GetParam();
    EXPECT_EQ(ExpandMemoText(QString::fromUtf8(c.Text), script), QString::fromUtf8(c.Expected)) << c.Text;
}

const MemoCase kMemoCases[] = {
    {"cartella # [dataset.\"Num\"]", "cartella # 7"},
    {"cartella # [dataset.\"Num\"] serie # [dataset.\"Series\"]", "cartella # 7 serie # 31"},
    {"[dataset.\"R1C1\"]", "42"},
    {"[<dataset.\"Num\">]", "7"},
    {"[dataset.\"R4C1\"]", ""}, // null prints as nothing
    {"[Page#] / [TotalPages#]", "2 / 5"},
    {"[PAGE#] di [TOTALPAGES#]", "2 di 5"},
    {"[IIF(<dataset.\"Num\"> > 5, 'alta', 'bassa')]", "alta"},
    {"[Doppio(<dataset.\"Num\">)]", "14"},
    {"[Autore]", "Kestrilo"},
    {"[dataset.\"Title\"]", "Tombola [di Natale]"}, // brackets in a value stay
    {"[Copy('[x]', 2, 1)]", "x"},                   // brackets in a string literal do not end it
    {"[Format('%d%%', [50])]", "50%"},              // nested brackets
    {"[7 / 2] [1 = 1] [10 div 4]", "3.5 True 2"},
    {"[EncodeDate(2024, 3, 1)]", "01/03/2024"},
    {"no expressions here", "no expressions here"},
    {"open [ bracket", "open [ bracket"},
    {"[] empty", " empty"},
    {"a[dataset.\"Num\"]b[dataset.\"Num\"]c", "a7b7c"},
};

INSTANTIATE_TEST_SUITE_P(Script, MemoText, ::testing::ValuesIn(kMemoCases));

// Covers an unknown name, an absent field and a syntax error. Each one aborts the whole expansion,
// and no partly expanded text is returned.
TEST_F(MemoFixture, AFailingExpressionRaises) {
    EXPECT_THROW(ExpandMemoText(QStringLiteral("x [Nessuno] y"), script), Exception);
    EXPECT_THROW(ExpandMemoText(QStringLiteral("[dataset.\"Manca\"]"), script), Exception);
    EXPECT_THROW(ExpandMemoText(QStringLiteral("[1 +]"), script), Exception);
}

TEST_F(MemoFixture, TheFormatCallbackTurnsValuesIntoText) {
    // The lambda captures nothing and gets its counter through the context pointer. The final
    // count of 2 shows that a null value also goes through the callback, which decides how it
    // looks.
    auto format = [](const Variant& v, void* context) {
        ++*static_cast<int*>(context);
        return v.isValid() ? QStringLiteral("<%1>").arg(v.toString()) : QStringLiteral("-");
    };
    int calls = 0;
    EXPECT_EQ(ExpandMemoText(QStringLiteral("[dataset.\"Num\"] [dataset.\"R4C1\"]"), script, format, &calls),
              QStringLiteral("<7> -"));
    EXPECT_EQ(calls, 2);
}

TEST_F(MemoFixture, ValueTextIsTheDefaultForm) {
    EXPECT_EQ(TScript::ValueText(Variant(2.5)), QStringLiteral("2.5"));
    // The shift is done on a 64-bit operand, as 2 to the 40th would not fit in an int. All
    // thirteen digits must print, without an exponent.
    EXPECT_EQ(TScript::ValueText(Variant(qlonglong(1) << 40)), QStringLiteral("1099511627776"));
    EXPECT_EQ(TScript::ValueText(Variant()), QString());
    EXPECT_EQ(TScript::ValueText(Variant(true)), QStringLiteral("True"));
}

TEST_F(MemoFixture, RepeatedExpressionsReadTheCurrentRecord) {
    for (int n = 1; n <= 3; ++n) {
        // The text stays the same while the field changes, so reusing an earlier value instead of
        // evaluating again would fail on the second pass.
        host.Fields.insert(QStringLiteral("Num"), n);
        EXPECT_EQ(ExpandMemoText(QStringLiteral("[dataset.\"Num\"]"), script), QString::number(n));
    }
}

} // namespace
