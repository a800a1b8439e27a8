/*
 * Tests the script engine from single expressions up to whole programs, mostly through tables of
 * source text and expected outcome. A typical test compiles a program, optionally runs its main
 * block or a routine, and then evaluates an expression to read the state left behind. Tests that
 * involve report objects plug in the fake host and also compare its call log. The rest cover the
 * limits on steps, recursion and nesting, and the wording and position of errors.
 */
#include "FakeHost.h"
#include "Script.h"
#include "Value.h"

#include <QDate>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Two values are the same when they have the same kind and the same text
// (reals within a rounding error).
::testing::AssertionResult Same(const Variant& actual, const Variant& expected) {
    // The kinds are compared before the values, so 8 / 4 has to come out as the real 2.0; an
    // integer 2 fails even though it prints much the same.
    const script::Kind ka = script::KindOf(actual), ke = script::KindOf(expected);
    if (ka != ke)
        return ::testing::AssertionFailure()
               << "kind " << script::KindName(actual).toStdString() << " (" << actual.toString().toStdString()
               << "), expected " << script::KindName(expected).toStdString();
    if (ka == script::Kind::Real) {
        // The tolerance is relative above 1 and absolute below it: an expected 75.5906 allows an
        // error of about 7.6e-8, while an expected 0.75 allows 1e-9.
        if (std::fabs(actual.toDouble() - expected.toDouble()) <=
            1e-9 * std::max(1.0, std::fabs(expected.toDouble())))
            return ::testing::AssertionSuccess();
    } else if (script::ToText(actual) == script::ToText(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "value " << script::ToText(actual).toStdString() << ", expected "
                                         << script::ToText(expected).toStdString();
}

// Turns a raised script error into its message. The marker returned when nothing was raised
// matches none of the expected messages, so a missing error fails the comparison. Exceptions of
// other types pass through and fail the test.
QString ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

struct ExprCase {
    // Script source as UTF-8; the tests decode it with fromUtf8, which the accented letters and
    // the euro sign in the tables need.
    const char* Expression;
    Variant Expected;
};

class Expressions : public ::testing::TestWithParam<ExprCase> {};

TEST_P(Expressions, EvaluateToTheExpectedValue) {
    TScript script; // neither compiled nor hosted: plain expressions still work
    const ExprCase& c = GetParam();
    Variant v;
    // The fatal form stops the case here, so an expression that raises is not also reported as a
    // wrong value.
    ASSERT_NO_THROW(v = script.Evaluate(QString::fromUtf8(c.Expression))) << c.Expression;
    EXPECT_TRUE(Same(v, c.Expected)) << c.Expression;
}

// Some rows fix rules that are easy to break. Integer division truncates toward zero, so -7 div 2
// is -3 and -7 mod 3 is -1. Round sends halves to the even neighbour: 2 + 4 * 10 gives 42.
// 2147483647 + 1 widens to 64 bits. shl binds tighter than or, so 16 or 1 gives 17. IIF evaluates
// just the chosen branch, or its 1 div 0 would raise. IncMonth clamps 31 January to 29 February.
const ExprCase kExpressions[] = {
    // precedence and integer arithmetic
    {"1 + 2 * 3", 7},
    {"(1 + 2) * 3", 9},
    {"10 - 4 - 3", 3},
    {"7 div 2", 3},
    {"-7 div 2", -3},
    {"-7 mod 3", -1},
    {"7 / 2", 3.5},
    {"8 / 4", 2.0},
    {"2 + 3.5", 5.5},
    {"$FF + 1", 256},
    {"1 shl 4 or 1", 17},
    {"6 and 3", 2},
    {"5 xor 1", 4},
    {"2147483647 + 1", Variant(qlonglong(2147483648LL))},
    {"1.5e3", 1500.0},
    // booleans and comparisons
    {"not True", false},
    {"True or False and False", true},
    {"(1 < 2) and (2 <= 2) and (3 > 2) and (3 >= 3) and (1 <> 2)", true},
    {"'abc' < 'abd'", true},
    {"'10' = 10", true},
    {"'abc' = 10", false},
    {"Null = Null", true},
    {"Null <> 5", true},
    {"Null < 5", true},
    {"5 in [1, 3..6]", true},
    {"7 in [1, 3..6]", false},
    {"'q' in ['a'..'z']", true},
    {"fsBold in [fsBold, fsItalic]", true},
    // null spreads through arithmetic
    {"Null + 1", Variant()},
    // strings
    {"'a' + 'b'", "ab"},
    {"'It''s'", "It's"},
    {"'a'#13#10'b'", "a\r\nb"},
    {"#65#$42", "AB"},
    {"Copy('Quarnel', 2, 3)", "uar"},
    {"Copy('abc', 5, 1)", ""},
    {"Pos('rn', 'Quarnel')", 4},
    {"Length('abc')", 3},
    {"UpperCase('abc') + LowerCase('DEF')", "ABCdef"},
    {"AnsiUpperCase('città')", "CITTÀ"},
    {"Trim('  x  ') + TrimLeft('  y ') + TrimRight(' z  ')", "xy  z"},
    {"IntToStr(42) + IntToStr(-7)", "42-7"},
    {"StrToInt(' 12 ') + StrToIntDef('x', 5)", 17},
    {"StrToFloat('2,5') + StrToFloat('0.5')", 3.0},
    {"FloatToStr(2.5)", "2.5"},
    {"FloatToStr(0.1 + 0.2)", "0.3"},
    {"FloatToStr(1e20)", "1E20"},
    {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
    {"FormatFloat('0.##', 2)", "2"},
    {"FormatFloat('000', 7)", "007"},
    {"FormatFloat('0.00', -1.5)", "-1.50"},
    {"FormatFloat('#,##0.00 €', 1000000)", "1,000,000.00 €"},
    {"Format('%d|%5d|%-3s|%s|%.2f|%x|%g|%n|%%', [5, 42, 'a', 'b', 1.5, 255, 2.5, 1234.5])",
     "5|   42|a  |b|1.50|FF|2.5|1,234.50|%"},
    {"Format('%.3d', [7])", "007"},
    {"StringReplace('a-b-c', '-', '+', [rfReplaceAll])", "a+b+c"},
    {"StringReplace('a-b-c', '-', '+', [])", "a+b-c"},
    {"QuotedStr('a''b')", "'a''b'"},
    {"NameCase('mario ROSSI')", "Mario Rossi"},
    {"SameText('ABC', 'abc')", true},
    {"CompareText('a', 'B')", -1},
    {"Chr(65) + IntToStr(Ord('B'))", "A66"},
    {"VarToStr(Null) + 'x'", "x"},
    {"VarIsNull(Null)", true},
    // numbers
    {"Round(2.5) + Round(3.5) * 10", 42},
    {"Trunc(-2.7)", -2},
    {"Int(2.7)", 2.0},
    {"Frac(2.75)", 0.75},
    {"Abs(-3)", 3},
    {"Abs(-2.5)", 2.5},
    {"Sqr(4)", 16},
    {"Sqrt(16)", 4.0},
    {"Max(3, 7) - Min(3, 7)", 4},
    {"IIF(1 > 2, 'a', 'b')", "b"},
    {"IIF(True, 1, 1 div 0)", 1},
    // constants
    {"clRed", 255},
    {"clBlue", 0xFF0000},
    {"clWindowText", -16777208},
    {"clNone", 0x1FFFFFFF},
    {"fr1cm * 2", 75.5906},
    {"fr1in", 96.0},
    // dates
    {"EncodeDate(2024, 2, 29) + 1", QDate(2024, 3, 1)},
    {"DateToStr(EncodeDate(2024, 3, 1))", "01/03/2024"},
    {"FormatDateTime('yyyy-mm-dd hh:nn', EncodeDate(2024, 3, 1) + 0.5)", "2024-03-01 12:00"},
    {"FormatDateTime('d mmmm yyyy', EncodeDate(2024, 3, 1))", "1 marzo 2024"},
    {"DaysInMonth(2024, 2)", 29},
    {"IncMonth(EncodeDate(2024, 1, 31))", QDate(2024, 2, 29)},
    {"DayOf(StrToDate('15/08/2023')) + MonthOf(StrToDate('15/08/2023'))", 23},
    {"EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 1)", 29.0},
    {"DateTimeToStr(EncodeDate(2024, 1, 2) + EncodeTime(3, 4, 5))", "02/01/2024 03:04:05"},
    {"TimeToStr(EncodeTime(9, 5, 3, 0))", "09:05:03"},
    {"FormatFloat('#.##', 0.5) + FormatFloat('0.00;(0.00)', -2) + FormatFloat('0.0E+00', 12345)",
     ".5(2.00)1.2E+04"},
};

INSTANTIATE_TEST_SUITE_P(Script, Expressions, ::testing::ValuesIn(kExpressions));

struct ErrorCase {
    const char* Expression;
    // Compared with contains, so added context such as a line number does not break a case.
    const char* Message; // part of the message
};

class ExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrors, RaiseAClearMessage) {
    // The host is empty but present, so that the unknown field, variable and object cases fail
    // after a lookup that found nothing, and not for want of a host.
    FakeHost host;
    TScript script(&host);
    const ErrorCase& c = GetParam();
    const QString message = ErrorOf([&] { script.Evaluate(QString::fromUtf8(c.Expression)); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Message)))
        << c.Expression << " -> " << message.toStdString();
}

// The rows mix syntax errors such as "1 +" with failures during evaluation. Two of them fix a
// choice: 1 / 0 raises instead of giving infinity, and adding 1 to the largest 64-bit integer
// raises instead of wrapping to a negative number.
const ErrorCase kErrors[] = {
    {"1 div 0", "Divisione per zero"},
    {"1 / 0", "Divisione per zero"},
    {"1 mod 0", "Divisione per zero"},
    {"Foo", "Identificatore sconosciuto: 'Foo'"},
    {"Foo(1)", "Funzione sconosciuta: 'Foo'"},
    {"'a' + 1", "Tipi incompatibili"},
    {"True + 1", "Tipi incompatibili"},
    {"StrToInt('x')", "'x' non è un valore intero valido"},
    {"9223372036854775807 + 1", "Overflow"},
    {"1 +", "Errore nell'espressione"},
    {"(1", "Atteso ')'"},
    {"Copy('a')", "Numero di parametri errato per 'Copy'"},
    {"dataset.\"Missing\"", "Campo sconosciuto"},
    {"<Missing>", "Variabile sconosciuta: 'Missing'"},
    {"EncodeDate(2023, 2, 29)", "Data non valida"},
    {"Memo9.Text", "Identificatore sconosciuto: 'Memo9'"},
};

INSTANTIATE_TEST_SUITE_P(Script, ExpressionErrors, ::testing::ValuesIn(kErrors));

// A program, then an expression evaluated after its main block ran.
struct ProgramCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* Name;
    const char* Source;
    // Evaluated in the compiled program, so it can name the program's global variables and call
    // its functions.
    const char* Expression;
    Variant Expected;
};

class Programs : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Programs, RunToTheExpectedState) {
    FakeHost host;
    // Several programs use this object: they change its text, hold it in a variable, open it with
    // a with block or call its failing method. The property key is in lower case, as the host
    // expects.
    FakeObject* memo = host.Add(QStringLiteral("Memo1"));
    memo->Props.insert(QStringLiteral("text"), QStringLiteral("hello"));
    TScript script(&host);
    const ProgramCase& c = GetParam();
    ASSERT_TRUE(script.Compile(QString::fromUtf8(c.Source)))
        << c.Name << ": " << script.Errors().value(0).Text().toStdString();
    // The main block has to run before the expression is evaluated, since most programs leave
    // their answer in global variables.
    ASSERT_NO_THROW(script.RunMain()) << c.Name;
    Variant v;
    ASSERT_NO_THROW(v = script.Evaluate(QString::fromUtf8(c.Expression))) << c.Name;
    EXPECT_TRUE(Same(v, c.Expected)) << c.Name;
}

// ForLoops starts from a zeroed s: the first loop gives 55, and the countdown appends 3, 2 and 1,
// which makes 55321. WhileBreakContinue adds the odd numbers 1 to 9 and gets 25. In VarParams,
// Swap leaves x at 2 and y at 1, while Bump changes its own copy, hence 21. TwoDimensionalArray
// adds 7 and 5, and shows that m[2, 1] and m[1][2] index the same way. In TryFinallyOrder, "afbFE"
// means that exit still runs its finally, and that a raise runs the inner finally before the outer
// except.
const ProgramCase kPrograms[] = {
    {"ForLoops",
     "var s, i: Integer;\nbegin\n  for i := 1 to 10 do s := s + i;\n  for i := 3 downto 1 do s := s * 10 + "
     "i;\nend.",
     "s", 55321},
    {"ForNoIterations", "var s, i: Integer; begin s := 7; for i := 5 to 1 do s := 0; end.", "s", 7},
    {"WhileBreakContinue",
     "var i, s: Integer;\nbegin\n  i := 0;\n  while True do begin\n    i := i + 1;\n    if i > 10 then "
     "break;\n"
     "    if i mod 2 = 0 then continue;\n    s := s + i;\n  end;\nend.",
     "s", 25},
    {"RepeatUntil", "var i: Integer; begin repeat Inc(i, 3) until i >= 10; end.", "i", 12},
    {"CaseOrdinal",
     "var r: String; i: Integer;\nbegin\n  for i := 1 to 6 do\n    case i of\n      1: r := r + 'a';\n      "
     "2, 3: r := r + 'b';\n"
     "      4..5: begin r := r + 'c' end;\n    else\n      r := r + 'z';\n    end;\nend.",
     "r", "abbccz"},
    {"CaseString", "var r: String; begin case 'due' of 'uno': r := '1'; 'due': r := '2'; end; end.", "r",
     "2"},
    {"NestedIfElse", "var r: Integer; begin if 1 > 2 then r := 1 else if 2 > 1 then r := 2 else r := 3; end.",
     "r", 2},
    {"FunctionResultForms",
     "function A: Integer; begin Result := 1; end;\nfunction B: Integer; begin B := 2; end;\n"
     "function C(x: Integer): Integer; begin if x > 0 then Exit(30); Result := 0; end;\nbegin end.",
     "A + B + C(1)", 33},
    {"Recursion",
     "function Fact(n: Integer): Integer;\nbegin\n  if n <= 1 then Result := 1 else Result := n * Fact(n - "
     "1);\nend;\nbegin end.",
     "Fact(10)", 3628800},
    {"VarParams",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
     "procedure Bump(x: Integer); begin x := x + 100; end;\n"
     "var x, y: Integer;\nbegin x := 1; y := 2; Swap(x, y); Bump(x); end.",
     "x * 10 + y", 21},
    {"OutParams",
     "procedure Q(out x: Integer); begin x := 5; end;\nprocedure P(out: Integer); begin end;\nvar v: "
     "Integer;\nbegin Q(v); P(1); end.",
     "v", 5},
    {"ConstAndDefaultParams",
     "function Add(const a: Integer; b: Integer = 10): Integer; begin Result := a + b; end;\nbegin end.",
     "Add(1) + Add(1, 2)", 14},
    {"LocalVarsAreFreshPerCall",
     "function F: Integer; var n: Integer; begin n := n + 1; Result := n; end;\nbegin end.", "F + F", 2},
    {"GlobalsWithInitialValues", "var PageMaxRow: Integer = 25;\nconst K = 2 * 3;\nbegin end.",
     "PageMaxRow + K", 31},
    {"TypedAssignmentConverts",
     "var i: Integer; s: String; d: Extended; b: Boolean;\nbegin i := '42'; s := 7; d := 3; b := 1 = 1; end.",
     "IntToStr(i) + s + FloatToStr(d) + VarToStr(b)", "4273True"},
    {"StaticArray",
     "var a: array[1..5] of Integer; i, s: Integer;\nbegin\n  for i := 1 to 5 do a[i] := i * i;\n"
     "  for i := Low(a) to High(a) do s := s + a[i];\nend.",
     "s", 55},
    {"DynamicArray", "var a: array of String;\nbegin SetLength(a, 3); a[0] := 'x'; a[2] := 'z'; end.",
     "a[0] + a[1] + a[2] + IntToStr(Length(a))", "xz3"},
    {"TwoDimensionalArray",
     "var m: array[0..2, 0..2] of Integer; i, j: Integer;\nbegin for i := 0 to 2 do for j := 0 to 2 do m[i, "
     "j] := i * 3 + j; end.",
     "m[2, 1] + m[1][2]", 12},
    {"StringCharacters", "var s: String; begin s := 'cane'; s[1] := 'p'; end.", "s + s[4]", "panee"},
    {"DeleteInsert", "var s: String; begin s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); end.", "s",
     "aXYef"},
    {"DecodeDateVarParams", "var y, m, d: Word; begin DecodeDate(EncodeDate(2023, 11, 5), y, m, d); end.",
     "y * 10000 + m * 100 + d", 20231105},
    {"TryFinallyOrder",
     "var log: String;\nprocedure P; begin try log := log + 'a'; exit; finally log := log + 'f'; end; log := "
     "log + 'x'; end;\n"
     "begin P; try try log := log + 'b'; raise Exception.Create('boom'); log := log + 'n';\n"
     "finally log := log + 'F'; end; except log := log + 'E'; end; end.",
     "log", "afbFE"},
    {"ExceptOnHandlers",
     "var m: String;\nbegin\n  try StrToInt('x')\n  except on E: EConvertError do m := 'conv:' + E.Message; "
     "end;\n"
     "  try raise Exception.Create('mio') except on E: Exception do m := m + '|' + E.Message; end;\nend.",
     "m", "conv:'x' non è un valore intero valido|mio"},
    {"ReRaise",
     "var m: String;\nbegin try try raise Exception.Create('su') except m := 'in'; raise; end; except m := m "
     "+ ExceptionMessage; end; end.",
     "m", "insu"},
    {"RuntimeErrorCaught",
     "var m: String; i: Integer; begin try i := 1 div i; except m := 'caught'; end; end.", "m", "caught"},
    {"HostFailureCaught", "var m: String; begin try Memo1.Fail; except m := ExceptionMessage; end; end.", "m",
     "metodo fallito"},
    {"CommentsAndCase",
     "// line comment\n{ brace comment }\n(* paren\ncomment *)\nVAR X: INTEGER;\nBEGIN x := 3; { inline } "
     "END.",
     "X", 3},
    {"UsesAndProgramHeader", "program P;\nuses Classes, SysUtils;\nvar v: Integer;\nbegin v := 1 end.", "v",
     1},
    {"ForwardDeclaration",
     "function Even(n: Integer): Boolean; forward;\nfunction Odd2(n: Integer): Boolean;\nbegin if n = 0 then "
     "Result := False "
     "else Result := Even(n - 1); end;\nfunction Even(n: Integer): Boolean;\nbegin if n = 0 then Result := "
     "True else "
     "Result := Odd2(n - 1); end;\nbegin end.",
     "Even(10)", true},
    {"WithObject", "begin with Memo1 do begin Text := Text + ' world'; Tag := 5; end; end.",
     "Memo1.Text + IntToStr(Memo1.Tag)", "hello world5"},
    {"ObjectInVariable", "var m: TfrxMemoView; begin m := Memo1; m.Text := 'via var'; end.", "Memo1.Text",
     "via var"},
    {"EnumerationType", "type TKind = (kA, kB, kC);\nvar k: Integer;\nbegin k := kC; end.", "k", 2},
    {"ShortCircuit", "var x: Integer; begin if (x <> 0) and (10 div x > 1) then x := 1 else x := 2; end.",
     "x", 2},
};

// Replaces the default numeric suffix by the row's name, so a failing program can be identified
// and run by that name.
INSTANTIATE_TEST_SUITE_P(Script, Programs, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.Name);
                         });

// ---------------------------------------------------------------- host

TEST(ScriptHost, TheOneBySixOverlayHandlerSetsBothHeights) {
    FakeHost host;
    FakeObject* overlay = host.Add(QStringLiteral("Overlay1"));
    host.Add(QStringLiteral("datasetTitle"));
    TScript script(&host);
    ASSERT_TRUE(
        script.Compile(QStringLiteral("procedure Overlay1OnBeforePrint(Sender: TfrxComponent);\r\nbegin\r\n  "
                                      "Overlay1.Height := 29.7 * fr1cm;\r\n"
                                      "  datasetTitle.Height := 29.7 * fr1cm;\r\nend;\r\n\r\nfunction "
                                      "LinesPerRecord: Integer;\r\nbegin\r\n  Result := 3;\r\n"
                                      "end;\r\n\r\nbegin\r\n\r\nend.")));
    EXPECT_TRUE(host.Log.isEmpty()); // compiling runs nothing
    // The name is given in lower case on purpose: routine lookup ignores case.
    EXPECT_TRUE(script.HasRoutine(QStringLiteral("overlay1onbeforeprint")));
    // The function answers although the main block has not run; compiling was enough.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LinesPerRecord")), 3));
    script.CallRoutine(QStringLiteral("Overlay1OnBeforePrint"), {TScript::ObjectRef(overlay)});
    // Exactly two writes, in source order. The value is 29.7 * 37.7953 = 1122.52 and some further
    // digits; comparing the start of the line leaves out how those digits print, and the stored
    // number is checked to 1e-9 below.
    ASSERT_EQ(host.Log.size(), 2);
    EXPECT_TRUE(host.Log[0].startsWith(QStringLiteral("set Overlay1:Height=1122.52")));
    EXPECT_TRUE(host.Log[1].startsWith(QStringLiteral("set datasetTitle:Height=1122.52")));
    EXPECT_NEAR(overlay->Props.value(QStringLiteral("height")).toDouble(), 29.7 * 37.7953, 1e-9);
}

// Runs one handler on two memos that differ in one respect: Memo2 has a Font object of its own and
// Memo1 has none. The same source form, Memo.Font.Color, must therefore reach the host in two
// different ways.
TEST(ScriptHost, SenderAndNestedPropertiesReachTheHost) {
    FakeHost host;
    FakeObject* memo = host.Add(QStringLiteral("Memo1"));
    FakeObject* withFont = host.Add(QStringLiteral("Memo2"));
    FakeObject* font = host.AddChild(withFont, QStringLiteral("Font"));
    // The handler reads this 10 and writes back 12, so the lookup has to go through the child
    // object both ways.
    font->Props.insert(QStringLiteral("size"), 10);
    TScript script(&host);
    ASSERT_TRUE(script.Compile(QStringLiteral(
        "procedure MemoOnBeforePrint(Sender: TfrxComponent);\nbegin\n  TfrxMemoView(Sender).Text := 'x';\n"
        "  Memo1.Font.Color := clRed;\n  Memo2.Font.Color := clBlue;\n  Memo2.Font.Style := [fsBold, "
        "fsItalic];\n"
        "  Memo1.Frame.Typ := [ftLeft, ftBottom];\n  Memo2.Font.Size := Memo2.Font.Size + 2;\n"
        "  if fsBold in Memo2.Font.Style then Memo2.Font.Style := Memo2.Font.Style + [fsUnderline] - "
        "[fsItalic];\n"
        "end;\nbegin end.")));
    host.Log.clear();
    script.CallRoutine(QStringLiteral("MemoOnBeforePrint"), {TScript::ObjectRef(memo)});
    // Keeps the writes in their original order and drops the reads, whose number is not what this
    // comparison is about.
    const QStringList sets = host.Log.filter(QStringLiteral("set "));
    // Set members are bits. [fsBold, fsItalic] is 1 + 2 = 3, and [ftLeft, ftBottom] is 9. The last
    // style write starts from the 3 read back from the host, adds underline for 7 and takes italic
    // away for 5. It happens at all just because the in test finds bold in that number.
    const QStringList expected = {
        QStringLiteral("set Memo1:Text=x"),
        QStringLiteral("set Memo1:Font.Color=255"),      // Font is no object: the host gets the whole path
        QStringLiteral("set Memo2.Font:Color=16711680"), // Font is an object of its own
        QStringLiteral("set Memo2.Font:Style=3"),        // sets go to the host as bit masks
        QStringLiteral("set Memo1:Frame.Typ=9"),
        QStringLiteral("set Memo2.Font:Size=12"),
        QStringLiteral("set Memo2.Font:Style=5"), // 3 + underline - italic
    };
    EXPECT_EQ(sets, expected);
    // Shows the order of attempts: the script first asks for Font alone, and falls back to the
    // dotted path once the host declines.
    EXPECT_TRUE(host.Log.contains(QStringLiteral("get Memo1:Font")));
}

// Follows values between script and host in both directions. The main block computes 7 * 10 + 3 =
// 73 from a field and a variable, stores it as a report variable, and the expressions afterwards
// read it back in several forms.
TEST(ScriptHost, MethodsVariablesAndDataReferences) {
    FakeHost host;
    host.Add(QStringLiteral("Engine"));
    host.Add(QStringLiteral("Child1"));
    FakeObject* report = host.Add(QStringLiteral("Report"));
    (void)report;
    // Lower-case names, because the host lowers the called name before it searches this list; a
    // method that is not listed is reported as unknown.
    host.Methods << QStringLiteral("newpage") << QStringLiteral("showband");
    host.Fields.insert(QStringLiteral("Num"), 7);
    host.Vars.insert(QStringLiteral("Line#"), 3);
    TScript script(&host);
    ASSERT_TRUE(script.Compile(QStringLiteral("var n: Integer; s: String;\nbegin\n  n := <dataset.\"Num\"> * "
                                              "10 + <Line#>;\n  if (<Line#> > 1) then Engine.NewPage;\n"
                                              "  Engine.ShowBand(Child1);\n  Report.Variables['Totale'] := "
                                              "n;\n  Set('Altro', 'x');\n  s := <Altro>;\nend.")));
    script.RunMain();
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("n")), 73));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("s")), "x"));
    // The script writes NewPage without parentheses, and it still arrives as a call with no
    // arguments. Child1 is passed as an object reference, which the log marks with @, and not as
    // text.
    EXPECT_TRUE(host.Log.contains(QStringLiteral("call Engine:NewPage()")));
    EXPECT_TRUE(host.Log.contains(QStringLiteral("call Engine:ShowBand(@Child1)")));
    // The indexed write went through the host's own handler, which logs it in brackets as a set
    // and stores the variable.
    EXPECT_TRUE(host.Log.contains(QStringLiteral("set Report:Variables[Totale]=73")));
    EXPECT_TRUE(Same(host.Vars.value(QStringLiteral("Totale")), 73));
    // Memo expressions: bare field and system-variable forms, then report variables and objects by name.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("dataset.\"Num\" + Line#")), 10));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Totale")), 73));
    // Parentheses make this a method call with one argument, which the fake host answers from the
    // same variables that the indexed write filled.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Report.Variables('Totale')")), 73));
    // The script passes this function on to the host, which adds in doubles; hence the real 8.0.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("SUM(<dataset.\"Num\">, 1)")), 8.0));
    // A host without indexed properties of its own gets the write as a method call.
    host.DefaultIndexed = true;
    host.Log.clear();
    // Runs the same program a second time, now with the base class handling the indexed write.
    script.RunMain();
    // The assigned value arrives as the last argument, after the index, and the two arguments are
    // what the fake host takes as a write to the variable.
    EXPECT_TRUE(host.Log.contains(QStringLiteral("call Report:Variables(Totale,73)")));
}

// Property names are not checked while compiling: the program compiles, and the error appears once
// the assignment runs.
TEST(ScriptHost, UnknownPropertiesAndReadOnlyPropertiesRaise) {
    FakeHost host;
    host.Add(QStringLiteral("Memo1"));
    host.ReadOnly << QStringLiteral("name");
    TScript script(&host);
    ASSERT_TRUE(script.Compile(QStringLiteral("procedure A; begin Memo1.Name := 'x'; end;\nbegin end.")));
    // The host refuses the write by returning false, and the script turns that into an error
    // carrying the line of the statement in the source.
    EXPECT_TRUE(ErrorOf([&] {
                    script.CallRoutine(QStringLiteral("A"), {});
                }).contains(QStringLiteral("Impossibile assegnare la proprietà 'Name' (riga 1)")));
    EXPECT_TRUE(ErrorOf([&] {
                    script.Evaluate(QStringLiteral("Memo1.Nothing"));
                }).contains(QStringLiteral("Proprietà sconosciuta: 'Nothing'")));
    // Neither Font nor Font.Nothing exists, so the message names the whole path that was tried
    // last and not its first part.
    EXPECT_TRUE(ErrorOf([&] {
                    script.Evaluate(QStringLiteral("Memo1.Font.Nothing"));
                }).contains(QStringLiteral("Proprietà sconosciuta: 'Font.Nothing'")));
}

// Shows how a handler treats its Sender: tested for its class, cast, null, surplus or left out.
TEST(ScriptHost, ClassTestsCastsAndHandlerArguments) {
    FakeHost host;
    FakeObject* memo = host.Add(QStringLiteral("Memo1"));
    // The class name is an ordinary property here, and it is what makes the is test on this object
    // succeed.
    memo->Props.insert(QStringLiteral("classname"), QStringLiteral("TfrxMemoView"));
    host.Vars.insert(QStringLiteral("Date"), QDate(2020, 5, 4));
    TScript script(&host);
    ASSERT_TRUE(script.Compile(QStringLiteral(
        "procedure OnPrint(Sender: TfrxComponent);\nbegin\n  if Sender is TfrxMemoView then (Sender as "
        "TfrxMemoView).Text := 'm'\n"
        "  else Memo1.Text := 'other';\nend;\nprocedure NoSender; begin Memo1.Tag := 1; end;\nbegin end.")));
    script.CallRoutine(QStringLiteral("OnPrint"), {TScript::ObjectRef(memo)});
    EXPECT_TRUE(Same(memo->Props.value(QStringLiteral("text")), "m"));
    // A null Sender is no error for the is test. It counts as false, so the else branch writes to
    // Memo1 by name.
    script.CallRoutine(QStringLiteral("OnPrint"), {Variant()});
    EXPECT_TRUE(Same(memo->Props.value(QStringLiteral("text")), "other"));
    script.CallRoutine(QStringLiteral("NoSender"), {TScript::ObjectRef(memo)}); // the extra Sender is dropped
    EXPECT_TRUE(Same(memo->Props.value(QStringLiteral("tag")), 1));
    // Surplus arguments are dropped, but a missing one that has no default value raises.
    EXPECT_ANY_THROW(script.CallRoutine(QStringLiteral("OnPrint"), {}));
    QStringList names = script.RoutineNames();
    // Sorted first, so the comparison does not depend on the order in which the script lists its
    // routines.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("NoSender"), QStringLiteral("OnPrint")}));
    // In memo expressions Date is the report's date; in code it is today's.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Date")), QDate(2020, 5, 4)));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("<Date>")), QDate(2020, 5, 4)));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Date()")), QDate::currentDate()));
}

// ---------------------------------------------------------------- the template contract

struct ContractCase {
    const char* Name;
    const char* Source;
    // Ignored when an error is expected, so those rows fill it with a null.
    Variant Expected;   // when Raises is empty
    // Must not be a null pointer, since the test reads its first character; an empty string means
    // that no error is expected.
    const char* Raises; // part of the message
};

class LinesPerRecord : public ::testing::TestWithParam<ContractCase> {};

// Asks for a function's value straight after compiling, as a caller would that needs the number
// before the report runs.
TEST_P(LinesPerRecord, AnswersWithoutRunningTheMainBlock) {
    FakeHost host;
    TScript script(&host);
    const ContractCase& c = GetParam();
    ASSERT_TRUE(script.Compile(QString::fromUtf8(c.Source))) << script.Errors().value(0).Text().toStdString();
    if (*c.Raises) {
        const QString message = ErrorOf([&] { script.Evaluate(QStringLiteral("LinesPerRecord")); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Raises))) << message.toStdString();
    } else {
        EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LinesPerRecord")), c.Expected));
    }
}

// MainBlockNotRun tells the two stages apart: the initial value 6 is in place after compiling,
// while an answer of 9 would mean that the main block had run. A null result and an undeclared
// function must also stay distinct, the first being a value and the second an error. Real keeps
// its fraction, so 2.5 is not rounded to an integer.
const ContractCase kContract[] = {
    {"Three", "function LinesPerRecord: Integer;\nbegin\n  Result := 3;\nend;\n\nbegin\n\nend.", 3, ""},
    {"Real", "function LinesPerRecord: Extended; begin Result := 2.5; end; begin end.", 2.5, ""},
    {"Null", "function LinesPerRecord: Variant; begin Result := Null; end; begin end.", Variant(), ""},
    {"MainBlockNotRun",
     "var n: Integer = 6; function LinesPerRecord: Integer; begin Result := n; end; begin n := 9; end.", 6,
     ""},
    {"Raises", "function LinesPerRecord: Integer; begin raise Exception.Create('niente'); end; begin end.",
     Variant(), "niente (riga 1)"},
    {"Undeclared", "begin end.", Variant(), "Identificatore sconosciuto: 'LinesPerRecord'"},
};

INSTANTIATE_TEST_SUITE_P(Script, LinesPerRecord, ::testing::ValuesIn(kContract),
                         [](const ::testing::TestParamInfo<ContractCase>& info) {
                             return std::string(info.param.Name);
                         });

// Follows one global variable through three stages: 0 before anything runs, -1 once the main block
// has set it, and 40 after the handler has been called for the last record. Global state must
// therefore survive from one call to the next.
TEST(ScriptContract, LastPrintedCardNoReadsWhatTheRunLeft) {
    FakeHost host;
    host.Fields.insert(QStringLiteral("Num"), 0);
    TScript script(&host);
    ASSERT_TRUE(script.Compile(QStringLiteral(
        "var LastCard: Integer;\nprocedure MasterData1OnAfterPrint(Sender: TfrxComponent);\n"
        "begin\n  LastCard := <dataset.\"Num\">;\nend;\nfunction LastPrintedCardNo: Integer;\nbegin\n"
        "  Result := LastCard;\nend;\nbegin\n  LastCard := -1;\nend.")));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LastPrintedCardNo")), 0));
    script.RunMain();
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LastPrintedCardNo")), -1));
    for (int n = 1; n <= 40; ++n) {
        // Replaces the current record's value before each call; the handler has to read the field
        // afresh every time to end at 40.
        host.Fields.insert(QStringLiteral("Num"), n);
        script.CallRoutine(QStringLiteral("MasterData1OnAfterPrint"), {Variant()});
    }
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LastPrintedCardNo")), 40));
}

// ---------------------------------------------------------------- runaway scripts

TEST(ScriptLimits, EndlessLoopsStopWithTheStepBudget) {
    // The first loop has an empty body, so passing round a loop has to use up steps by itself. If
    // the third one could catch the limit, it would set i to 2 and end normally, with no message
    // at all. In the fourth, the finally blocks must not swallow the limit either.
    const char* const sources[] = {
        "begin while True do ; end.",
        "var i: Integer; begin repeat i := i + 1; until False; end.",
        "var i: Integer; begin try while True do i := 1; except i := 2; end; end.", // not catchable
        "var i: Integer; begin while True do try i := 1 finally i := 2 end; end.",
    };
    for (const char* source : sources) {
        TScript script;
        // Set before compiling, which must keep it: without a limit these programs would not
        // return.
        script.SetStepBudget(100000);
        ASSERT_TRUE(script.Compile(QString::fromUtf8(source))) << source;
        const QString message = ErrorOf([&] { script.RunMain(); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Lo script ha superato il numero massimo di passi")))
            << source << " -> " << message.toStdString();
    }
    // The budget is per call: a fresh evaluation may run again.
    TScript script;
    script.SetStepBudget(1000);
    ASSERT_TRUE(script.Compile(QStringLiteral("function Loop: Integer; var i: Integer; begin for i := 1 to "
                                              "300 do Result := Result + i; end; begin end.")));
    // One call makes 300 passes and adds up to 300 * 301 / 2 = 45150. Five calls make 1500 passes,
    // which a single budget of 1000 shared between them would not cover.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Loop")), 45150));
}

// Down calls itself without end, whereas Deep(n) nests n + 1 calls and then stops, which allows
// both sides of the limit to be tested. Reaching the limit is an ordinary script error, raised
// before the native stack runs out.
TEST(ScriptLimits, RunawayRecursionRaisesInsteadOfCrashing) {
    TScript script;
    ASSERT_TRUE(script.Compile(
        QStringLiteral("function Down(n: Integer): Integer; begin Result := Down(n + 1) + 1; end;\n"
                       "function Deep(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := "
                       "Deep(n - 1) + 1; end;\n"
                       "begin end.")));
    EXPECT_TRUE(
        ErrorOf([&] { script.Evaluate(QStringLiteral("Down(0)")); }).contains(QStringLiteral("ricorsione")));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("Deep(200)")), 200));
    // Lowers the limit from its default, under which 200 levels passed, so that a mere 100 are now
    // refused.
    script.SetMaxCallDepth(50);
    EXPECT_TRUE(ErrorOf([&] {
                    script.Evaluate(QStringLiteral("Deep(100)"));
                }).contains(QStringLiteral("ricorsione")));
}

// Long and deeply nested sources are turned down with a message, because handling them recursively
// could exhaust the native stack. Length and nesting have separate limits and separate messages.
TEST(ScriptLimits, HugeExpressionsAreRefusedNotOverflowed) {
    TScript script;
    QStringList ones(3000, QStringLiteral("1"));
    EXPECT_TRUE(Same(script.Evaluate(ones.join(QLatin1Char('+'))), 3000));
    // Twice the length that was just accepted, so the length limit lies somewhere from 3000 up to
    // 6000 terms.
    ones = QStringList(6000, QStringLiteral("1"));
    EXPECT_TRUE(ErrorOf([&] {
                    script.Evaluate(ones.join(QLatin1Char('+')));
                }).contains(QStringLiteral("troppo lunga")));
    // Just one number, but inside 600 pairs of parentheses: short enough to pass the length limit
    // and too deep for the nesting limit.
    const QString deep =
        QString(600, QLatin1Char('(')) + QStringLiteral("1") + QString(600, QLatin1Char(')'));
    EXPECT_TRUE(ErrorOf([&] { script.Evaluate(deep); }).contains(QStringLiteral("troppo in profondità")));
    // The same depth built from statements. Here the refusal comes from Compile, which returns
    // false and records the error, while Evaluate raises it.
    QString nested = QStringLiteral("var x: Integer; begin ");
    for (int i = 0; i < 600; ++i)
        nested += QStringLiteral("if x = 0 then ");
    nested += QStringLiteral("x := 1; end.");
    EXPECT_FALSE(script.Compile(nested));
    EXPECT_TRUE(script.Errors().value(0).Message.contains(QStringLiteral("troppo in profondità")));
}

// ---------------------------------------------------------------- compilation

struct CompileErrorCase {
    const char* Source;
    int Line;
    const char* Message;
};

class CompileErrors : public ::testing::TestWithParam<CompileErrorCase> {};

TEST_P(CompileErrors, GiveOneMessageWithItsPosition) {
    TScript script;
    const CompileErrorCase& c = GetParam();
    EXPECT_FALSE(script.Compile(QString::fromUtf8(c.Source)));
    EXPECT_FALSE(script.Compiled());
    // Exactly one error: compiling stops at the first problem instead of adding others that follow
    // from it.
    ASSERT_EQ(script.Errors().size(), 1);
    const TScriptError& e = script.Errors()[0];
    // The line must match exactly, but the column just has to be set, so a change in which
    // character is pointed at does not break every row.
    EXPECT_EQ(e.Line, c.Line) << c.Source;
    EXPECT_GT(e.Column, 0);
    EXPECT_TRUE(e.Message.contains(QString::fromUtf8(c.Message))) << e.Message.toStdString();
    // After a failed compile plain expressions still evaluate.
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("1 + 1")), 2));
}

const CompileErrorCase kCompileErrors[] = {
    {"begin\n  x := 1;\nend.", 2, "Identificatore sconosciuto: 'x'"},
    {"var a: Integer;\nbegin\n  a := 1\n  a := 2;\nend.", 4, "Atteso ';' ma trovato 'a'"},
    {"var a: Integer;\nbegin\n  if a = 1 then\n  a := ;\nend.", 4, "Atteso un'espressione ma trovato ';'"},
    {"procedure P;\nbegin\nend\nbegin end.", 4, "Atteso ';' ma trovato 'begin'"},
    {"begin\n  { never closed\nend.", 2, "Commento { non chiuso"},
    {"function F: Integer;\nbegin\n  Result := 'a\nend;\nbegin end.", 3, "Stringa non chiusa"},
    {"begin\n  break;\nend.", 2, "fuori da un ciclo"},
    {"var a: Integer;\nvar a: String;\nbegin end.", 2, "Identificatore ridichiarato: 'a'"},
    {"procedure P(x: Integer); begin end;\nbegin\n  P(1, 2);\nend.", 3, "Numero di parametri errato per 'P'"},
    {"procedure P(var x: Integer); begin end;\nbegin\n  P(3);\nend.", 3, "richiede una variabile"},
    {"type R = record a: Integer; end;\nbegin end.", 1, "Costrutto non supportato: tipo 'record'"},
    {"begin\n  for q := 1 to 2 do ;\nend.", 2, "Identificatore sconosciuto: 'q'"},
    {"begin\nend;", 2, "Atteso '.'"},
    {"var a: Integer;\nbegin\n  a := 1 +* 2;\nend.", 3, "Atteso un'espressione ma trovato '*'"},
};

INSTANTIATE_TEST_SUITE_P(Script, CompileErrors, ::testing::ValuesIn(kCompileErrors));

// Covers the sources that must compile although they do little or name things the script does not
// declare. A name in a plain assignment to an undeclared variable is an error, but calls and
// object members are left to the host at run time.
TEST(ScriptCompile, EmptyProgramsAndRuntimeNamesCompile) {
    const char* const sources[] = {
        "",
        "begin end.",
        "\r\nbegin\r\n\r\nend.",
        "begin\n\nend.\n{\n**********Script from parent report**********\n\nbegin\n\nend.\n}",
        "begin Memo1.Text := 'x'; Engine.NewPage; Foo(1); Bar; end.", // report names resolve at run time
    };
    for (const char* source : sources) {
        TScript script;
        EXPECT_TRUE(script.Compile(QString::fromUtf8(source)))
            << source << ": " << script.Errors().value(0).Text().toStdString();
        EXPECT_TRUE(script.Errors().isEmpty());
    }
    TScript script;
    ASSERT_TRUE(script.Compile(QStringLiteral("begin ShowMessage('ciao'); end.")));
    EXPECT_TRUE(script.Messages().isEmpty()); // compiling runs nothing
    // A separate temporary object takes the refused language, so the program held by script stays
    // compiled for the run below.
    EXPECT_FALSE(TScript().Compile(QStringLiteral("{ }"), QStringLiteral("C++Script")));
    script.RunMain();
    EXPECT_EQ(script.Messages(), QStringList{QStringLiteral("ciao")});
    // Unknown names fail when they run, with the line.
    ASSERT_TRUE(script.Compile(QStringLiteral("begin\n  Foo;\nend.")));
    // Compared as a whole, so the message has to end with the line and contain nothing else.
    EXPECT_EQ(ErrorOf([&] { script.RunMain(); }),
              QStringLiteral("Identificatore sconosciuto: 'Foo' (riga 2)"));
    // The list holds compile errors; one raised while running reaches the caller as an exception
    // and is not added here.
    EXPECT_EQ(script.Errors().size(), 0);
    // The initialiser order is message, line, column, while the printed text puts the position
    // first.
    TScriptError e{QStringLiteral("Errore di sintassi"), 3, 5};
    EXPECT_EQ(e.Text(), QStringLiteral("Riga 3, colonna 5: Errore di sintassi"));
}

// The accepted expression uses a data field, an object and a name that nobody declares. Parsing
// alone has to be enough to pass it, and the read counter proves that the host was not asked for
// the field.
TEST(ScriptCompile, CheckExpressionParsesWithoutEvaluating) {
    FakeHost host;
    TScript script(&host);
    QString error;
    EXPECT_TRUE(
        script.CheckExpression(QStringLiteral("SUM(<dataset.\"Num\">, MasterData1) / Nessuno"), &error));
    EXPECT_EQ(host.FieldReads, 0);
    EXPECT_FALSE(script.CheckExpression(QStringLiteral("1 + * 2"), &error));
    // The message quotes the whole expression, so the reader can find it among many in a report.
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Errore nell'espressione \"1 + * 2\": Atteso un'espressione")))
        << error.toStdString();
    // Conversion failures keep their class for the caller.
    EXPECT_THROW(script.Evaluate(QStringLiteral("StrToInt('x')")), EConvertError);
}

// A second Compile must leave nothing of the first program behind, neither its routines nor
// expressions that were already evaluated against it.
TEST(ScriptCompile, RecompilingReplacesTheProgram) {
    TScript script;
    ASSERT_TRUE(script.Compile(
        QStringLiteral("function LinesPerRecord: Integer; begin Result := 6; end; begin end.")));
    EXPECT_TRUE(Same(script.Evaluate(QStringLiteral("LinesPerRecord")), 6));
    // Expands this text while the function still exists, so that the same text further down would
    // hit anything the script had kept from this first use.
    EXPECT_EQ(ExpandMemoText(QStringLiteral("[LinesPerRecord] righe"), script), QStringLiteral("6 righe"));
    ASSERT_TRUE(script.Compile(QStringLiteral("begin end.")));
    EXPECT_FALSE(script.HasRoutine(QStringLiteral("LinesPerRecord")));
    EXPECT_ANY_THROW(script.Evaluate(QStringLiteral("LinesPerRecord")));
    EXPECT_ANY_THROW(ExpandMemoText(QStringLiteral("[LinesPerRecord] righe"), script)); // no stale parse
}

} // namespace
