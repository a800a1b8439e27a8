// What a template's script reaches of the report, through the host and
// through the interpreter.

#include "BuiltInTemplates.h"
#include "Exception.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// QBuffer works on the array it is given without copying it, so bytes must outlive the load; both
// are locals here and the load is finished before they go.
void Load(TReport& report, const char* layout)
{
    QByteArray bytes = BuiltInTemplate(QString::fromLatin1(layout));
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    report.LoadFromStream(stream);
}

// The callers exist only when QUARNEL_HAVE_SCRIPT is set, hence maybe_unused. The 2x3 template
// supplies a valid document, and only its language and script text are overwritten. Nothing is
// compiled here: that waits for PrepareScript or Calc.
[[maybe_unused]] void LoadScript(TReport& report, const QString& script, const QString& language = QStringLiteral("PascalScript"))
{
    Load(report, "2x3");
    auto& root = report.Internals().Document.Root();
    root.SetProperty(QStringLiteral("ScriptLanguage"), language);
    root.SetProperty(QStringLiteral("ScriptText.Text"), script);
}

} // namespace

// Objects travel through the host as untyped handles: FindObject gives one out, and GetProperty,
// SetProperty and CallMethod take it back. Writes go straight into the document, so the test sets
// a value through the host and reads it from the document, or the other way round.
TEST(ReportScriptHost, ObjectsAndPropertiesByNameAndPath)
{
    TReport report;
    Load(report, "1x6");
    TReportScriptHost& host = *report.Internals().Host;
    void* overlay = nullptr;
    void* title = nullptr;
    ASSERT_TRUE(host.FindObject(QStringLiteral("Overlay1"), overlay));
    ASSERT_TRUE(host.FindObject(QStringLiteral("DATASETTITLE"), title));
    void* again = nullptr;
    // Names ignore case, and the same object must give the same handle each time, since a script
    // may compare or store it.
    ASSERT_TRUE(host.FindObject(QStringLiteral("overlay1"), again));
    EXPECT_EQ(again, overlay);
    EXPECT_FALSE(host.FindObject(QStringLiteral("NoSuchObject"), again));

    ASSERT_TRUE(host.SetProperty(overlay, QStringLiteral("Height"), Variant(29.7 * fr1cm)));
    ASSERT_TRUE(host.SetProperty(title, QStringLiteral("Height"), Variant(29.7 * fr1cm)));
    const auto& doc = report.Internals().Document;
    EXPECT_NEAR(doc.FindObject(u"Overlay1")->Height() / fr1cm, 29.7, 1e-9);
    // The document keeps properties as text. 29.7 times 37.7953 is 1122.52041, written without
    // rounding or trailing digits.
    EXPECT_EQ(doc.FindObject(u"datasetTitle")->Property(u"Height"), QStringLiteral("1122.52041"));

    struct Read {
        const char* Path;
        Variant Expected;
    };
    // Dotted paths reach nested properties, and Text and Memo.Text are two ways to the same
    // string. Height expects the value written just above, not the template's own, so this table
    // must be read after the two writes.
    const Read reads[] = {
        {"Height", Variant(29.7 * fr1cm)},
        {"Font.Color", Variant(static_cast<int>(clWindowText))},
        {"Font.Style", Variant(3)},
        {"Font.Name", Variant(QStringLiteral("Arial"))},
        {"Rotation", Variant(90)},
        {"Visible", Variant(true)},             // not written: the default
        {"Frame.Typ", Variant(0)},
        {"Text", Variant(QStringLiteral("[dataset.\"Title\"]"))},
        {"Memo.Text", Variant(QStringLiteral("[dataset.\"Title\"]"))},
        {"DataField", Variant(QStringLiteral("Title"))},
        {"Left", Variant(0.8 * fr1cm)},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.Path);
        // A fresh Variant for each row keeps the result of the previous row from passing for this
        // one.
        Variant v;
        ASSERT_TRUE(host.GetProperty(title, QString::fromLatin1(r.Path), v));
        // Doubles have gone through text and arithmetic, so they get a tolerance; the other types
        // must match exactly.
        if (r.Expected.typeId() == QMetaType::Double)
            EXPECT_NEAR(v.toDouble(), r.Expected.toDouble(), 1e-6);
        else
            EXPECT_EQ(v, r.Expected);
    }
    Variant v;
    EXPECT_FALSE(host.GetProperty(title, QStringLiteral("NoSuchProperty"), v));
    EXPECT_FALSE(host.GetProperty(reinterpret_cast<void*>(&v), QStringLiteral("Height"), v)); // not ours

    // The three writes show how values become text: a boolean turns into "False", a string is kept
    // as it is, and the double 1.0 becomes "1" with no decimal part.
    ASSERT_TRUE(host.SetProperty(title, QStringLiteral("Visible"), Variant(false)));
    ASSERT_TRUE(host.SetProperty(title, QStringLiteral("Memo.Text"), Variant(QStringLiteral("nuovo"))));
    ASSERT_TRUE(host.SetProperty(title, QStringLiteral("Font.Style"), Variant(1.0)));
    EXPECT_EQ(doc.FindObject(u"datasetTitle")->Property(u"Visible"), QStringLiteral("False"));
    EXPECT_EQ(doc.FindObject(u"datasetTitle")->Text(), QStringLiteral("nuovo"));
    EXPECT_EQ(doc.FindObject(u"datasetTitle")->Property(u"Font.Style"), QStringLiteral("1"));

    Variant none;
    // Add appends a line to the memo, joined by CRLF: "nuovo" becomes "nuovo", a line break, then
    // "riga 2".
    ASSERT_TRUE(host.CallMethod(title, QStringLiteral("Memo.Add"), {Variant(QStringLiteral("riga 2"))}, none));
    EXPECT_EQ(doc.FindObject(u"datasetTitle")->Text(), QStringLiteral("nuovo\r\nriga 2"));

    // The report itself: its name is the façade's.
    void* rep = nullptr;
    ASSERT_TRUE(host.FindObject(QStringLiteral("Report"), rep));
    ASSERT_TRUE(host.SetProperty(rep, QStringLiteral("ReportOptions.Name"), Variant(QStringLiteral("Dallo script"))));
    EXPECT_EQ(report.ReportOptions.Name, QStringLiteral("Dallo script"));
    ASSERT_TRUE(host.GetProperty(rep, QStringLiteral("ScriptLanguage"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("PascalScript"));

    ASSERT_TRUE(host.GetVariable(QStringLiteral("fr1cm"), v));
    EXPECT_DOUBLE_EQ(v.toDouble(), 37.7953);
}

TEST(ReportScriptHost, VariablesAndUnlistedDatasets)
{
    TReport report;
    Load(report, "2x3");
    auto& doc = report.Internals().Document;
    // Variable values are expressions, not plain text: the quoted literal with its doubled quote
    // evaluates to L'elenco, and 12 to a number. The entry whose name starts with a space has no
    // value and cannot be read as a variable.
    doc.SetVariables({{QStringLiteral(" Cat"), QString()},
                      {QStringLiteral("Titolo"), QStringLiteral("'L''elenco'")},
                      {QStringLiteral("Quanti"), QStringLiteral("12")}});
    TReportScriptHost& host = *report.Internals().Host;
    Variant v;
    ASSERT_TRUE(host.GetVariable(QStringLiteral("titolo"), v));
    EXPECT_EQ(v.toString(), QStringLiteral("L'elenco"));
    ASSERT_TRUE(host.GetVariable(QStringLiteral("Quanti"), v));
    EXPECT_EQ(v.toInt(), 12);
    EXPECT_FALSE(host.GetVariable(QStringLiteral(" Cat"), v));
    void* rep = nullptr;
    ASSERT_TRUE(host.FindObject(QStringLiteral("Report"), rep));
    // Variables works both ways: two arguments store a value, one argument reads it. The second
    // call overwrites v, so the check for 13 sees what was really stored.
    ASSERT_TRUE(host.CallMethod(rep, QStringLiteral("Variables"), {Variant(QStringLiteral("Quanti")), Variant(QStringLiteral("13"))}, v));
    ASSERT_TRUE(host.CallMethod(rep, QStringLiteral("Variables"), {Variant(QStringLiteral("Quanti"))}, v));
    EXPECT_EQ(v.toInt(), 13);

    // A bridge the template does not list stays invisible to it.
    TReportDataSet other;
    other.UserName = QStringLiteral("altro");
    // The bridge is registered under "altro" and Find would return it, but the host also asks
    // whether the template lists that dataset, and this one does not.
    EXPECT_EQ(host.FindDataSet(QStringLiteral("altro")), nullptr);
    TReportDataSet bridge;
    bridge.UserName = QStringLiteral("dataset");
    // The template does list "dataset", so the bridge becomes visible as soon as it registers,
    // with the case of the name ignored.
    EXPECT_EQ(host.FindDataSet(QStringLiteral("DATASET")), &bridge);
    EXPECT_FALSE(host.GetDataField(QStringLiteral("altro"), QStringLiteral("Num"), v));
}

#if QUARNEL_HAVE_SCRIPT

TEST(ReportScript, CalcCompilesOnlyWhenTheScriptChanged)
{
    TReport report;
    // Counter is a global of the script, so its value tells whether the compiled script was kept.
    // Two calls in a row give 1 and 2; a new compilation starts again from 1.
    LoadScript(report, QStringLiteral("var Counter: Integer;\r\n"
                                      "function Next: Integer;\r\nbegin\r\n  Counter := Counter + 1;\r\n  Result := Counter;\r\nend;\r\n"
                                      "begin\r\nend."));
    ASSERT_TRUE(report.PrepareScript()) << report.Errors().join(u'\n').toStdString();
    EXPECT_EQ(VarToInt32(report.Calc(QStringLiteral("Next"))), 1);
    EXPECT_EQ(VarToInt32(report.Calc(QStringLiteral("Next"))), 2); // the same compiled script
    ASSERT_TRUE(report.PrepareScript());                           // asked for: compiled afresh
    EXPECT_EQ(VarToInt32(report.Calc(QStringLiteral("Next"))), 1);
    // PrepareScript is not called after this change. Calc has to notice the new text by itself, or
    // it would go on counting and return 2 instead of 7.
    report.Internals().Document.SetScriptText(QStringLiteral("function Next: Integer;\r\nbegin\r\n  Result := 7;\r\nend;\r\nbegin\r\nend."));
    EXPECT_EQ(VarToInt32(report.Calc(QStringLiteral("Next"))), 7); // changed: compiled again
}

TEST(ReportScript, OverlayHandlerStretchesTheTitleStrip)
{
    TReport report;
    Load(report, "1x6");
    ASSERT_TRUE(report.PrepareScript()) << report.Errors().join(u'\n').toStdString();
    void* overlay = nullptr;
    ASSERT_TRUE(report.Internals().Host->FindObject(QStringLiteral("Overlay1"), overlay));
    // The handler is called by name as printing would do it, with the overlay passed as an object
    // reference. Nothing is printed, so any change in height comes from the script alone.
    report.Internals().Script->CallRoutine(QStringLiteral("Overlay1OnBeforePrint"), {TScript::ObjectRef(overlay)});
    const auto& doc = report.Internals().Document;
    EXPECT_NEAR(doc.FindObject(u"Overlay1")->Height() / fr1cm, 29.7, 1e-6);
    EXPECT_NEAR(doc.FindObject(u"datasetTitle")->Height() / fr1cm, 29.7, 1e-6);
}

TEST(ReportScript, FaultsAreReportedNotFatal)
{
    struct Case {
        const char* What;
        QString Script;
        QString Language;
        bool Compiles;
    };
    // The first two scripts fail in PrepareScript, the second because of its language. The loop is
    // valid code and fails only when run, so Calc must break it off; without such a limit this
    // test would never end.
    const Case cases[] = {
        {"syntax error", QStringLiteral("function LinesPerRecord: Integer;\r\nbegin\r\n  Result := ;\r\nend;\r\nbegin end."),
         QStringLiteral("PascalScript"), false},
        {"other language", QStringLiteral("{ }"), QStringLiteral("C++Script"), false},
        {"endless loop", QStringLiteral("function LinesPerRecord: Integer;\r\nbegin\r\n  while True do Result := 1;\r\nend;\r\nbegin end."),
         QStringLiteral("PascalScript"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TReport report;
        LoadScript(report, c.Script, c.Language);
        EXPECT_EQ(report.PrepareScript(), c.Compiles);
        // Errors must be empty exactly when the script compiled.
        EXPECT_EQ(report.Errors().isEmpty(), c.Compiles);
        try {
            report.Calc(QStringLiteral("LinesPerRecord"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            if (!c.Compiles) {
                // After a failed compilation Calc does not invent a message of its own: it throws
                // the first error that PrepareScript recorded.
                EXPECT_EQ(e.Message(), report.Errors().first());
            }
        }
    }
}

#endif

#if QUARNEL_HAVE_MEMTABLE
#include "MemTable.h"

TEST(ReportScriptHost, DataFieldsOfTheCurrentRecord)
{
    // The table is declared before the bridge that points to it, so it is destroyed after it and
    // the pointer never dangles.
    TMemTable table;
    table.AddField(QStringLiteral("Num"), TFieldType::Integer);
    table.AddField(QStringLiteral("R1C1"), TFieldType::WideString, 2);
    TReportDataSet bridge;
    bridge.UserName = QStringLiteral("dataset");
    bridge.DataSet = &table;

    TReport report;
    Load(report, "1x6");
    TReportScriptHost& host = *report.Internals().Host;
    Variant v;
    // A closed table still counts as a known field: the call succeeds and gives null. False is
    // kept for datasets or fields that cannot be found.
    ASSERT_TRUE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("Num"), v)); // closed table: null
    EXPECT_TRUE(VarIsNull(v));

    table.SetActive(true);
    for (int i = 1; i <= 2; ++i) {
        table.Append();
        table.FindField(QStringLiteral("Num"))->SetAsInteger(i);
        // Only the second record gets R1C1, leaving the records as 1 with null and 2 with 42. The
        // first one therefore tests an unset field.
        if (i == 2)
            table.FindField(QStringLiteral("R1C1"))->SetAsInteger(42);
        table.Post();
    }
    // Appending left the cursor on the last record. The host reads whatever record is current, so
    // moving the cursor is all it takes to change the values.
    table.First();
    ASSERT_TRUE(host.GetDataField(QStringLiteral("Dataset"), QStringLiteral("num"), v));
    EXPECT_EQ(v.toInt(), 1);
    ASSERT_TRUE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("R1C1"), v));
    EXPECT_TRUE(VarIsNull(v));
    table.Next();
    ASSERT_TRUE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("Num"), v));
    EXPECT_EQ(v.toInt(), 2);
    ASSERT_TRUE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("R1C1"), v));
    // The field holds text of up to two characters, so the integer 42 comes back as the string
    // "42".
    EXPECT_EQ(v.toString(), QStringLiteral("42"));
    EXPECT_FALSE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("NoField"), v));

    // Without the dataset in its list the template sees nothing.
    report.Clear();
    // The bridge is still registered and its table still open; only the template's dataset list
    // was emptied. The host reference taken before Clear stays usable.
    EXPECT_FALSE(host.GetDataField(QStringLiteral("dataset"), QStringLiteral("Num"), v));
}
#endif
