/*
 * Drives the real main window with Qt events and checks the card table, the stored settings, the
 * template choice and the print, PDF and preview runs. The fixture points the registry at a fresh
 * file, collects messages and engine errors in two lists and creates the form. Closing the form
 * writes its boxes to that store, so a restart shows what survives. A modal dialog blocks the
 * click that opens it, so whatever answers the dialog is set up before the click. PDFs are read
 * back with external tools, and template files with special scripts or data sources are written as
 * needed.
 */
#include "ProgramResources.h"
#include "Application.h"
#include "Drive.h"
#include "EngineMessages.h"
#include "Main.h"
#include "ReportOutput.h"
#include "Resources.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPrintDialog>
#include <QRegularExpression>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>

// Failure messages show texts as texts.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Filled by hooks that capture nothing, which is why these lists are globals and not members of
// the fixture. SetUp empties both before the window is created.
QStringList Shown;
QStringList EngineErrors;

// A modal window that stays open this long was not driven as planned: it is
// closed so that the test fails instead of hanging.
struct StuckModalCloser {
    QTimer timer;
    // A QPointer turns null when the window is destroyed, so a later window that happens to reuse
    // the address still counts as a new one.
    QPointer<QWidget> seen;
    int ticks = 0;
    StuckModalCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A change of modal window, including to none, restarts the count. Dialogs that follow
            // one another are thus timed separately.
            if (w != seen) {
                seen = w;
                ticks = 0;
            } else if (w && ++ticks > 100) {
                // Reached on the 101st tick after the window was first seen. At 100 ms a tick that
                // is about ten seconds.
                ADD_FAILURE() << "modal window left open: " << w->objectName().toStdString();
                w->close();
            }
        });
        timer.start(100);
    }
};

// The real window, created as the entry point creates it, shown and active.
struct Window : ::testing::Test {
    TFormMain* form = nullptr;
    QTemporaryDir store; // each window starts from an empty settings store
    StuckModalCloser stuck;

    void SetUp() override {
        // Has to precede CreateForm, because the window reads its settings and writes missing ones
        // while it starts.
        TRegistry::SetStoreFile(store.filePath(QStringLiteral("registry.reg")));
        Shown.clear();
        EngineErrors.clear();
        // The hooks are in place before the window exists, so messages from its start-up are
        // recorded too.
        TApplication::MessageHook = [](const QString&, const QString& message) { Shown << message; };
        EngineErrorHook = [](const QString& message) { EngineErrors << message; };
        SetErrorListHook([](const QString&, const QStringList& errors) { EngineErrors << errors; });
        TApplication::Instance()->CreateForm(form);
        ASSERT_NE(form, nullptr);
        form->show();
        form->activateWindow();
        // The tests type keys and move the focus, and Qt reports a focus widget only while one of
        // its windows is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override {
        // Closing writes the settings, so the form goes while the store still points at this
        // test's file and the message hook still records.
        TApplication::Instance()->FreeForm(form);
        TApplication::MessageHook = nullptr;
        EngineErrorHook = nullptr;
        TRegistry::SetStoreFile(QString());
    }
    // Closes the window and starts it again; `between` runs while no window lives.
    void Restart(const std::function<void()>& between = {}) {
        // The old window saves its boxes here, before `between` runs. Values that `between` puts
        // in the store are therefore what the next window reads, not overwritten by the close.
        TApplication::Instance()->FreeForm(form);
        // Cleared so that the check after CreateForm notices a creation that left the pointer
        // unset.
        form = nullptr;
        if (between)
            between();
        TApplication::Instance()->CreateForm(form);
        ASSERT_NE(form, nullptr);
        form->show();
    }

    TMemTable& Data() { return *form->data; }
    // The lookup result is dereferenced at once, so the name must be a field of the table. Looking
    // fields up by name keeps the tests free of column numbers.
    int Field(const char* name) { return Data().FindField(QString::fromLatin1(name))->Index(); }
    Variant Cell(int record, const char* name) { return Data().Cell(record, Field(name)); }
    int SeriesOf(int record) { return Cell(record, "Series").toInt(); }

    // Goes through real key events, ending with Return, so the box validates the text as it does
    // for a user. Tests that want to get past the validation call SetText instead.
    void TypeTemplate(const QString& text) {
        QLineEdit* edit = form->edtTemplate->LineEdit();
        edit->setFocus();
        // Selecting and deleting first matters for an empty `text`: no keys are typed then, and
        // the old content would otherwise stay in the box.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Button 0 browses for a file, 1 opens the designer and 2 returns to the built-in layout.
    void ClickTemplateButton(int index) { QTest::mouseClick(form->edtTemplate->Button(index), Qt::LeftButton); }
    // Serialises the report now loaded, so it can be compared byte for byte with a built-in
    // template or an empty report. The flags must match those used in Saved and in the tests that
    // build their own reference.
    QByteArray WorkingReport() {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        form->report->SaveToStream(buffer, true, false, false);
        return buffer.data();
    }
};

// Tries the widget kinds in turn and takes the first cast that succeeds. A spin edit answers its
// value as text, so the geometry table can expect "1" for it. An unknown kind gives an empty
// string.
QString ControlText(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<TButtonEdit*>(w))
        return e->Text();
    if (auto* s = qobject_cast<TSpinEdit*>(w))
        return s->Value().toString();
    if (auto* t = qobject_cast<QLineEdit*>(w))
        return t->text();
    return QString();
}

// The control a focus widget belongs to (the editors hold inner line edits).
QString ControlOf(QWidget* w) {
    static const QStringList names = QStringLiteral(
        "edtNumSheets edtStart edtTitle edtSubtitle edtTemplate edtField1 edtField2 edtField3 rb1x6 rb2x3 "
        "btnPreview btnPrint btnPdf").split(QLatin1Char(' '));
    // Climbs from the focused widget towards the window until a listed name turns up. An inner
    // line edit thus reports the editor around it, and "?" means that no listed control was on the
    // way.
    for (; w; w = w->parentWidget())
        if (names.contains(w->objectName()))
            return w->objectName();
    return QStringLiteral("?");
}

// The engine's modal windows (print dialog, preview, designer) are closed as a
// user would close them.
struct ModalCloser {
    // Fires every 50 ms for as long as the object lives, so a run that opens several modal windows
    // in a row has them closed one after another. Create it before the click, which does not
    // return while a modal window is open.
    QTimer timer;
    ModalCloser() {
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        timer.start(50);
    }
};

} // namespace

TEST_F(Window, ControlsStandWhereTheWindowTableSaysWithTheirTextsAndHints) {
    EXPECT_TRUE(form->Caption().startsWith(QStringLiteral("Stampa Quarnel")));
    // The stretching boxes begin at x 144 and stop 27 pixels before the right edge.
    const int stretched = form->width() - 27 - 144; // 337 at the designed width of 508
    struct Row {
        const char* name;
        int left, top, width, height; // width 0: the label's own width; -1: stretches
        const char* text;
    } rows[] = {
        {"JvHTLabel1", 24, 16, 457, 24, nullptr},
        {"Label1", 24, 141, 0, 13, "Serie da 90 numeri"},
        {"edtNumSheets", 144, 138, 97, 21, "1"},
        {"Label3", 24, 168, 0, 13, "Numero prima cartella"},
        {"edtStart", 144, 165, 97, 21, "1"},
        {"Label4", 24, 195, 0, 13, "Titolo"},
        {"edtTitle", 144, 192, -1, 21, ""},
        {"Label5", 24, 222, 0, 13, "Sottotitolo"},
        {"edtSubtitle", 144, 219, -1, 21, ""},
        {"Label6", 24, 249, 0, 13, "Campo testo 1"},
        {"edtField1", 144, 246, -1, 21, ""},
        {"Label7", 24, 276, 0, 13, "Campo testo 2"},
        {"edtField2", 144, 273, -1, 21, ""},
        {"Label8", 24, 302, 0, 13, "Campo testo 3"},
        {"edtField3", 144, 299, -1, 21, ""},
        {"Label2", 24, 329, 0, 13, "Modello di pagina"},
        {"edtTemplate", 144, 326, -1, 21, "[default]"},
        {"rb1x6", 144, 353, 65, 17, "1x6"},
        {"rb2x3", 224, 353, 65, 17, "2x3"},
        {"btnPreview", 24, 384, 171, 49, "Anteprima 4 pagine"},
        {"btnPrint", 201, 385, 137, 49, "Stampa tutto"},
        {"btnPdf", 344, 384, 137, 49, "Crea PDF"},
    };
    for (const Row& r : rows) {
        // Finds controls by object name, so these names are part of what the test fixes: renaming
        // a control in the form fails here.
        auto* w = form->findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr) << r.name;
        const QRect g = w->geometry();
        EXPECT_EQ(g.topLeft(), QPoint(r.left, r.top)) << r.name;
        EXPECT_EQ(g.height(), r.height) << r.name;
        // Labels marked 0 size themselves to their text, so their width depends on the font
        // metrics of the machine and is not compared.
        if (r.width != 0) {
            EXPECT_EQ(g.width(), r.width > 0 ? r.width : stretched) << r.name;
        }
        // A null text means the wording is tested elsewhere. An empty string is different: it
        // demands an empty box.
        if (r.text) {
            EXPECT_EQ(ControlText(w), QString::fromUtf8(r.text)) << r.name;
        }
    }
    EXPECT_TRUE(form->rb1x6->isChecked());
    EXPECT_FALSE(form->rb2x3->isChecked());
    EXPECT_EQ(form->Label1->toolTip(),
              QStringLiteral("Il software genera serie di 18 cinquine con tutti i 90 numeri. Il numero di pagine "
                             "risultanti dipende dal layout del modello di pagina."));
    EXPECT_EQ(form->btnPreview->toolTip(),
              QString::fromUtf8("Per ragioni di praticità, l'anteprima è limitata a 4 serie di numeri (corrispondenti "
                                "a 4 pagine con un layout da 18 cinquine per pagina)."));
    // The about line: rich text naming the program and its maker, with a link.
    EXPECT_TRUE(form->JvHTLabel1->openExternalLinks());
    EXPECT_TRUE(form->JvHTLabel1->text().contains(QStringLiteral("Stampa Quarnel")));
    EXPECT_TRUE(form->JvHTLabel1->text().contains(QStringLiteral("<a href=\"https://www.kestrilo.it/\">Kestrilo</a>")));
    // Template box buttons and the spin edits' limits.
    ASSERT_EQ(form->edtTemplate->ButtonCount(), 3);
    EXPECT_EQ(form->edtTemplate->ButtonKind(0), TButtonEdit::TButtonKind::Ellipsis);
    EXPECT_EQ(form->edtTemplate->Button(1)->text(), QStringLiteral("edit"));
    EXPECT_EQ(form->edtTemplate->Button(2)->text(), QStringLiteral("def"));
    EXPECT_EQ(form->edtTemplate->DefaultButton(), 0);
    // The maximum of 0 puts no ceiling on the value, as other tests enter 5000000000 in these same
    // boxes.
    for (TSpinEdit* spin : {form->edtNumSheets, form->edtStart}) {
        EXPECT_EQ(spin->MinValue(), 1);
        EXPECT_EQ(spin->MaxValue(), 0);
    }
    EXPECT_TRUE(form->edtNumSheets->ImmediatePost());
    EXPECT_FALSE(form->edtStart->ImmediatePost());
}

TEST_F(Window, FontsAreTahomaInPixelSizes) {
    // Sizes are compared in pixels because the layout is fixed in pixels. A point size would vary
    // with the screen resolution and could outgrow the controls.
    EXPECT_EQ(form->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->edtTitle->font().pixelSize(), 11);
    EXPECT_EQ(form->JvHTLabel1->font().pixelSize(), 19);
    for (QWidget* b : {form->btnPreview, form->btnPrint, form->btnPdf})
        EXPECT_EQ(b->font().pixelSize(), 16);
}

TEST_F(Window, TabVisitsTheInputsInTheirOrderAndOnlyTheSelectedLayoutButton) {
    // Records the starting control and then one entry per Tab, 13 in all. With 12 stops in the
    // cycle, the last entry has to be the starting control again.
    auto walk = [this] {
        form->edtNumSheets->setFocus();
        QStringList visited{ControlOf(QApplication::focusWidget())};
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << ControlOf(QApplication::focusWidget());
        }
        return visited;
    };
    EXPECT_EQ(walk(), QStringLiteral("edtNumSheets edtStart edtTitle edtSubtitle edtTemplate edtField1 edtField2 "
                                     "edtField3 rb1x6 btnPreview btnPrint btnPdf edtNumSheets")
                          .split(QLatin1Char(' ')));
    form->rb2x3->setChecked(true);
    const QStringList second = walk();
    // Entry 8 is the place of the layout choice. Qt lets Tab reach just the checked button of an
    // exclusive radio group, so checking the other one changes this entry.
    EXPECT_EQ(second[8], QStringLiteral("rb2x3")) << second.join(QLatin1Char(' ')).toStdString();
}

TEST_F(Window, OuterSizeStaysAtLeast530x450AndTheWideBoxesFollowTheRightEdge) {
    // Offscreen windows have no frame: the whole limit falls on the client area.
    form->resize(100, 100);
    // The requested 100 by 100 is below the minimum, so the window has to settle at exactly the
    // limit.
    EXPECT_EQ(form->frameGeometry().size(), QSize(530, 450));
    const QRect pdf = form->btnPdf->geometry();
    const QRect spin = form->edtNumSheets->geometry();
    form->resize(800, 600);
    for (QWidget* w : {static_cast<QWidget*>(form->edtTitle), static_cast<QWidget*>(form->edtSubtitle),
                       static_cast<QWidget*>(form->edtField1), static_cast<QWidget*>(form->edtField2),
                       static_cast<QWidget*>(form->edtField3), static_cast<QWidget*>(form->edtTemplate)}) {
        EXPECT_EQ(w->geometry().left(), 144) << w->objectName().toStdString();
        // QRect::right() is the last pixel inside, one less than left plus width, hence the + 1.
        // At 800 pixels wide the boxes end at 773 and are 629 wide.
        EXPECT_EQ(w->geometry().right() + 1, 800 - 27) << w->objectName().toStdString();
    }
    // These two are anchored to the left and top. Their geometry was taken at the minimum size and
    // must survive the enlargement unchanged.
    EXPECT_EQ(form->btnPdf->geometry(), pdf);
    EXPECT_EQ(form->edtNumSheets->geometry(), spin);
}

// --- the card table

TEST_F(Window, StartUpFillsTwoSeriesAndEveryFillNumbersFromTheFirstCard) {
    // Two series of six cards make 12 records. The 169 fields are 7 for texts, number and series,
    // followed by 18 lines of 9 cells.
    ASSERT_EQ(Data().RecordCount(), 12);
    ASSERT_EQ(Data().FieldCount(), 169);
    EXPECT_EQ(Data().Field(0)->FieldName(), QStringLiteral("Title"));
    EXPECT_EQ(Data().Field(6)->FieldName(), QStringLiteral("Series"));
    EXPECT_EQ(Data().Field(7)->FieldName(), QStringLiteral("R1C1"));
    EXPECT_EQ(Data().Field(168)->FieldName(), QStringLiteral("R18C9"));
    const int lastStartUpSeries = SeriesOf(11);

    form->edtStart->SetValue(Variant(5));
    // FillData answers the number after the last card: two series of six cards starting at 5 use 5
    // to 16, so the answer is 17.
    EXPECT_EQ(form->FillData(2), 17);
    ASSERT_EQ(Data().RecordCount(), 12);
    const int first = SeriesOf(0);
    // Series numbers run from 1 to 50000. The expression adds one and wraps: 11785 gives 11786,
    // and 50000 gives 1.
    EXPECT_EQ(first, lastStartUpSeries % 50000 + 1); // the generator goes on across fills
    for (int rec = 0; rec < 12; ++rec) {
        EXPECT_EQ(Cell(rec, "Num").toInt(), 5 + rec);
        // The six cards of one series share its number, so records 0 to 5 carry the first and 6 to
        // 11 the next.
        EXPECT_EQ(SeriesOf(rec), rec < 6 ? first : first % 50000 + 1);
    }
    // Each series holds 1..90 once, five per line in lines 1-3, nothing below.
    for (int s = 0; s < 2; ++s) {
        std::set<int> numbers;
        for (int rec = 6 * s; rec < 6 * s + 6; ++rec)
            for (int line = 1; line <= 18; ++line) {
                int inLine = 0;
                for (int c = 1; c <= 9; ++c) {
                    const QByteArray name = QStringLiteral("R%1C%2").arg(line).arg(c).toLatin1();
                    const Variant v = Cell(rec, name.constData());
                    // Blank cells are null in the table, while the shuffler itself answers 0 for
                    // them. Comparing with 0 here would count wrongly.
                    if (VarIsNull(v))
                        continue;
                    ++inLine;
                    const int n = v.toString().toInt();
                    EXPECT_EQ(v.toString(), QString::number(n)); // "7", not "07"
                    numbers.insert(n);
                }
                EXPECT_EQ(inLine, line <= 3 ? 5 : 0);
            }
        // Six cards of 15 numbers are 90 cells. A set of 90 different values between 1 and 90
        // therefore means that none is repeated or missing.
        EXPECT_EQ(numbers.size(), 90u);
        EXPECT_EQ(*numbers.begin(), 1);
        EXPECT_EQ(*numbers.rbegin(), 90);
    }
}

TEST_F(Window, TextsAreCopiedIntoEveryRecordAndCutToTheFieldSize) {
    // The lengths lie beyond the field sizes: 70 characters are cut to 64 and 200 to 128. The cut
    // raises no error.
    form->edtTitle->SetText(QString(70, QLatin1Char('T')));
    form->edtSubtitle->SetText(QString());
    form->edtField1->SetText(QString(200, QLatin1Char('1')));
    form->edtField3->SetText(QStringLiteral("tre"));
    form->FillData(1);
    for (int rec = 0; rec < Data().RecordCount(); ++rec) {
        EXPECT_EQ(Cell(rec, "Title").toString(), QString(64, QLatin1Char('T')));
        EXPECT_EQ(Cell(rec, "Subtitle").toString(), QString());
        EXPECT_EQ(Cell(rec, "Field1").toString(), QString(128, QLatin1Char('1')));
        EXPECT_EQ(Cell(rec, "Field3").toString(), QStringLiteral("tre"));
    }
}

TEST_F(Window, NoSeriesLeavesAnEmptyTableAndTheGeneratorWhereItWas) {
    const int last = SeriesOf(11);
    form->edtStart->SetValue(Variant(9));
    // With nothing to number, the answer is the first card number itself.
    EXPECT_EQ(form->FillData(0), 9);
    EXPECT_TRUE(Data().Active());
    EXPECT_EQ(Data().RecordCount(), 0);
    form->FillData(1);
    // The very next series after the start-up fill shows that the empty fill took nothing from the
    // generator.
    EXPECT_EQ(SeriesOf(0), last % 50000 + 1);
}

TEST_F(Window, AFillWhoseNumbersWouldPassTheLargestRecordNumberIsRefused) {
    constexpr qlonglong top = 2147483647;
    // The limit concerns the number after the last card, not just the last card. From top - 12,
    // twelve cards end at top - 1 and the answer is exactly top, which still fits.
    form->edtStart->SetValue(Variant(top - 12));
    EXPECT_EQ(form->FillData(2), top); // the last record is top - 1
    EXPECT_EQ(Cell(11, "Num").toLongLong(), top - 1);

    // One higher and the answer would be top + 1, which a 32-bit integer cannot hold.
    form->edtStart->SetValue(Variant(top - 11));
    try {
        form->FillData(2);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("2147483647")));
    }
    // The refusal leaves an empty table, neither the 12 records of the previous fill nor part of
    // the new one.
    EXPECT_EQ(Data().RecordCount(), 0);

    form->edtStart->SetValue(Variant(5000000000LL)); // beyond 32 bits: the conversion raises
    form->edtStart->SetValue(Variant(5000000000LL));
    EXPECT_THROW(form->FillData(1), EConvertError);
    EXPECT_EQ(Data().RecordCount(), 0);
}

// A template file whose script answers LinesPerRecord as given (or lacks it).
QString ScriptTemplate(const QTemporaryDir& dir, int index, const QString& function) {
    QString script = function + QStringLiteral("\r\n\r\nbegin\r\n\r\nend.");
    // The ampersand is replaced first. Done later, it would also hit the entities made by the
    // other replacements and turn &quot; into &amp;quot;. Line ends become character references
    // because an XML parser turns raw ones inside an attribute into spaces.
    script.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QStringLiteral("\r"), QStringLiteral("&#13;"))
        .replace(QStringLiteral("\n"), QStringLiteral("&#10;"));
    const QString path = dir.filePath(QStringLiteral("lpr%1.fr3").arg(index));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.6.8\" "
                              "ScriptLanguage=\"PascalScript\" ScriptText.Text=\"%1\"/>\n")
                   .arg(script)
                   .toUtf8());
    return path;
}

TEST_F(Window, LinesPerRecordDecidesHowManyRowsOneRecordHolds) {
#if !QUARNEL_HAVE_SCRIPT
    GTEST_SKIP() << "the script interpreter is not in the build";
#endif
    // A record can hold 1, 2, 3, 6, 9 or 18 lines, the divisors of 18. Other answers fall back to
    // 3, as do Null, a script error and a missing function. Fractions are rounded half to even
    // first: 2.5 becomes 2, 5.5 becomes 6, and 3.5 becomes 4, which does not divide 18 and so ends
    // at 3.
    struct Case {
        const char* function;
        int lines;
    } cases[] = {
        {"function LinesPerRecord: Integer; begin Result := 1; end;", 1},
        {"function LinesPerRecord: Integer; begin Result := 2; end;", 2},
        {"function LinesPerRecord: Integer; begin Result := 3; end;", 3},
        {"function LinesPerRecord: Integer; begin Result := 6; end;", 6},
        {"function LinesPerRecord: Integer; begin Result := 9; end;", 9},
        {"function LinesPerRecord: Integer; begin Result := 18; end;", 18},
        {"function LinesPerRecord: Integer; begin Result := 0; end;", 3},
        {"function LinesPerRecord: Integer; begin Result := 4; end;", 3},
        {"function LinesPerRecord: Integer; begin Result := -6; end;", 3},
        {"function LinesPerRecord: Extended; begin Result := 2.5; end;", 2},
        {"function LinesPerRecord: Extended; begin Result := 5.5; end;", 6},
        {"function LinesPerRecord: Extended; begin Result := 3.5; end;", 3},
        {"function LinesPerRecord: Variant; begin Result := Null; end;", 3},
        {"function LinesPerRecord: Integer; begin Result := 18 div (3 - 3); end;", 3},
        {"function Altro: Integer; begin Result := 6; end;", 3},
    };
    QTemporaryDir dir;
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets a file of its own through the running index, so the selected name changes
        // from case to case.
        form->edtTemplate->SetText(ScriptTemplate(dir, index++, QString::fromLatin1(c.function)));
        form->edtStart->SetValue(Variant(1));
        // One series has 18 lines. With 6 lines per record it makes 3 records, and the fill from
        // card 1 answers 4.
        const int records = 18 / c.lines;
        EXPECT_EQ(form->FillData(1), 1 + records) << c.function;
        ASSERT_EQ(Data().RecordCount(), records) << c.function;
        for (int rec = 0; rec < records; ++rec) {
            EXPECT_EQ(Cell(rec, "Num").toInt(), rec + 1);
            int filled = 0;
            // Counts the cells from R1C1 to the last field that hold a number. At five numbers a
            // line, a record of 6 lines must have 30.
            for (int f = Field("R1C1"); f < Data().FieldCount(); ++f)
                filled += Data().CellIsNull(rec, f) ? 0 : 1;
            EXPECT_EQ(filled, 5 * c.lines) << c.function;
        }
    }
    // Failing scripts, such as the division by zero, use the fallback silently.
    EXPECT_TRUE(Shown.isEmpty());
}

// --- settings

TEST_F(Window, SettingsComeBackAtTheNextStartButTheLayoutChoiceDoesNot) {
    form->edtNumSheets->SetValue(Variant(4));
    form->edtStart->SetValue(Variant(25));
    form->edtTitle->SetText(QStringLiteral("Tombola di Natale"));
    form->edtField2->SetText(QStringLiteral("secondo"));
    form->rb2x3->setChecked(true); // the layout choice is not kept
    // The close writes the boxes and the new window reads them back. The 2x3 choice has no stored
    // value, so the new window shows 1x6 checked.
    Restart();
    EXPECT_EQ(form->edtNumSheets->Value().toInt(), 4);
    EXPECT_EQ(form->edtStart->Value().toInt(), 25);
    EXPECT_EQ(form->edtTitle->Text(), QStringLiteral("Tombola di Natale"));
    EXPECT_EQ(form->edtField2->Text(), QStringLiteral("secondo"));
    EXPECT_TRUE(form->rb1x6->isChecked());
    // The start-up fill runs after the settings are loaded, so the records already carry the
    // restored number and title.
    EXPECT_EQ(Cell(0, "Num").toInt(), 25);
    EXPECT_EQ(Cell(0, "Title").toString(), QStringLiteral("Tombola di Natale"));
}

TEST_F(Window, AMissingTemplateFileFromTheSettingsIsShownWithoutAMessage) {
    const QString missing = store.filePath(QStringLiteral("sparito.fr3"));
    form->edtTemplate->SetText(missing);
    Restart();
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(form->edtTemplate->Text(), missing);
    // A file name in the box disables the layout buttons even though the file is gone.
    EXPECT_FALSE(form->rb1x6->isEnabled());
    EXPECT_EQ(form->report->FileName, missing);
    // An emptied report serves as the reference: with no file to load, the working report must
    // hold nothing, not the built-in layout left from a default selection.
    TReport empty;
    empty.Clear();
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    empty.SaveToStream(saved, true, false, false);
    EXPECT_EQ(WorkingReport(), saved.data());
    EXPECT_EQ(Data().RecordCount(), 12); // three lines per record
}

// --- template selection

TEST_F(Window, AMissingFileOrAFolderTypedInTheBoxIsRefused) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("manca.fr3"));
    // The built-in selection is recognised by its exact text. Another letter case or a leading
    // space makes it a file name, which is then refused like a missing file or a folder.
    for (const QString& name : {missing, dir.path(), QStringLiteral("[Default]"), QStringLiteral(" [default]")}) {
        Shown.clear();
        TypeTemplate(name);
        EXPECT_EQ(Shown, QStringList{QStringLiteral("Il file ") + name + QStringLiteral(" non esiste!")});
        // A refused entry puts the previous selection back in the box and leaves the layout
        // buttons usable.
        EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
        EXPECT_TRUE(form->report->FileName.isEmpty());
        EXPECT_TRUE(form->rb1x6->isEnabled());
    }
}

TEST_F(Window, AnExistingFileIsSelectedAndDefGoesBackToTheCheckedLayout) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mio.fr3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file gets the 2x3 layout while 1x6 stays checked, so going back with the third button
    // has a visible effect on the report.
    file.write(form->Template2x3()->data());
    file.close();

    TypeTemplate(path);
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(form->report->FileName, path);
    // A selected file takes the place of the built-in layouts, so the buttons are disabled, but
    // the checked one is remembered for the way back.
    EXPECT_FALSE(form->rb1x6->isEnabled());
    EXPECT_FALSE(form->rb2x3->isEnabled());
    EXPECT_TRUE(form->rb1x6->isChecked());

    ClickTemplateButton(2);
    EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
    EXPECT_TRUE(form->rb1x6->isEnabled());
    EXPECT_TRUE(form->report->FileName.isEmpty());
    // The bytes have to be those of the layout still checked, 1x6, and not of the 2x3 file just
    // left.
    EXPECT_EQ(WorkingReport(), form->Template1x6()->data());

    // An empty value accepted becomes "[default]".
    TypeTemplate(path);
    TypeTemplate(QString());
    EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
    EXPECT_TRUE(form->rb2x3->isEnabled());
}

TEST_F(Window, SelectingALayoutButtonLoadsItAtOnceAndDefReloadsIt) {
#ifndef QUARNEL_HAVE_TEMPLATES
    GTEST_SKIP() << "the built-in templates are not in the build";
#endif
    const int records = Data().RecordCount();
    QTest::mouseClick(form->rb2x3, Qt::LeftButton, {}, QPoint(5, 8));
    ASSERT_TRUE(form->rb2x3->isChecked());
    EXPECT_EQ(WorkingReport(), form->Template2x3()->data());
    // Were the two layouts equal, the comparison above would also pass with the wrong one loaded.
    EXPECT_NE(form->Template1x6()->data(), form->Template2x3()->data());
    // Changing the layout swaps the report alone. The records stay, since both built-in layouts
    // use three lines per record.
    EXPECT_EQ(Data().RecordCount(), records);
    form->report->LoadFromFile(QStringLiteral("/nonexistent.fr3"), false); // as a design run might leave it
    ClickTemplateButton(2);
    EXPECT_EQ(WorkingReport(), form->Template2x3()->data());
}

TEST_F(Window, BrowsingSelectsTheChosenFileAndCancellingChangesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scelto.fr3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(form->Template1x6()->data());
    file.close();

    // The click on the browse button blocks inside the dialog's event loop. The timer is queued
    // beforehand and fires within that loop, when the dialog is the active modal window.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    ClickTemplateButton(0);
    EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
    EXPECT_TRUE(form->rb1x6->isEnabled());

    QString filters;
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A failed assertion here leaves only the lambda. The dialog then stays open until the
        // fixture's watchdog closes it.
        ASSERT_NE(fd, nullptr);
        filters = fd->nameFilters().join(QLatin1Char(';'));
        fd->setDirectory(dir.path());
        fd->selectFile(path);
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object
        // system.
        QMetaObject::invokeMethod(fd, "accept");
    });
    ClickTemplateButton(0);
    EXPECT_EQ(filters, QStringLiteral("Fast Report files (*.fr3)"));
    EXPECT_EQ(form->edtTemplate->Text(), path);
    EXPECT_EQ(form->report->FileName, path);
    EXPECT_FALSE(form->rb1x6->isEnabled());
}

TEST_F(Window, EditWithAMissingFileShowsTheMessageAndNeitherFillsNorDesigns) {
    // The process id in the name keeps it from matching a file left in the shared temporary
    // folder.
    const QString missing = QDir::temp().filePath(QStringLiteral("quarnel-manca-%1.fr3").arg(QCoreApplication::applicationPid()));
    form->edtTemplate->SetText(missing); // as the setting at start-up: no validation
    EXPECT_FALSE(form->rb1x6->isEnabled());
    const int series = SeriesOf(0);
    ClickTemplateButton(1);
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Il file ") + missing + QStringLiteral(" non esiste!")});
    // The designer path starts with a fill, which would have moved on to another series. An
    // unchanged number shows the run stopped before that.
    EXPECT_EQ(SeriesOf(0), series);
}

TEST_F(Window, EditOnTheBuiltInLayoutRefillsTwoSeriesBeforeTheDesigner) {
    const int last = SeriesOf(11);
    // The designer is a modal window, so the closer must be running before the click that opens
    // it.
    ModalCloser closer;
    ClickTemplateButton(1);
    // The refill takes the series after the last one in the table, counting on with the wrap at
    // 50000.
    EXPECT_EQ(SeriesOf(0), last % 50000 + 1);
    EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
}

// --- runs

TEST_F(Window, SetBusyDisablesTheInputsButNotTheFreeTextsAndRadioButtonsOnlyForBuiltIns) {
    // Called directly, without a run, to see which controls it touches. The three free text boxes
    // stay usable; the layout buttons depend on the template box, tested further down.
    form->SetBusy(true);
    for (QWidget* w : {static_cast<QWidget*>(form->edtNumSheets), static_cast<QWidget*>(form->edtStart),
                       static_cast<QWidget*>(form->edtTitle), static_cast<QWidget*>(form->edtSubtitle),
                       static_cast<QWidget*>(form->edtTemplate), static_cast<QWidget*>(form->btnPreview),
                       static_cast<QWidget*>(form->btnPrint), static_cast<QWidget*>(form->btnPdf),
                       static_cast<QWidget*>(form->rb1x6), static_cast<QWidget*>(form->rb2x3)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : {form->edtField1, form->edtField2, form->edtField3})
        EXPECT_TRUE(w->isEnabled());
    form->SetBusy(false);
    // With "[default]" in the box, leaving the busy state enables the layout buttons as well.
    EXPECT_TRUE(form->rb2x3->isEnabled());
    EXPECT_TRUE(form->btnPdf->isEnabled());

    form->edtTemplate->SetText(QStringLiteral("[Default]")); // a file name: not the exact text
    form->SetBusy(true);
    form->SetBusy(false);
    // The text is a file name here, so the buttons were disabled when it was set, and the end of
    // the busy state must not bring them back.
    EXPECT_FALSE(form->rb1x6->isEnabled());
    EXPECT_TRUE(form->edtTemplate->isEnabled());
}

TEST_F(Window, ASeriesCountBeyond32BitsIsRefusedBeforeAnythingIsFilled) {
    const int series = SeriesOf(0);
    // 5000000000 is above 2147483647, so it cannot become the 32-bit count a run needs.
    form->edtNumSheets->SetValue(Variant(5000000000LL));
    form->edtStart->SetValue(Variant(3));
    for (TButton* run : {form->btnPrint, form->btnPdf}) {
        Shown.clear();
        QTest::mouseClick(run, Qt::LeftButton);
        EXPECT_EQ(Shown.size(), 1);
        // Same series as before, so the refusal came ahead of the fill. The card number and the
        // enabled button show that nothing else was left half changed.
        EXPECT_EQ(SeriesOf(0), series);
        EXPECT_EQ(form->edtStart->Value().toInt(), 3);
        EXPECT_TRUE(form->btnPrint->isEnabled());
    }
}

TEST_F(Window, APreviewFillsFourSeriesAndKeepsTheFirstCardNumber) {
    ModalCloser closer;
    form->edtNumSheets->SetValue(Variant(10));
    form->edtStart->SetValue(Variant(7));
    QTest::mouseClick(form->btnPreview, Qt::LeftButton);
    // A preview ignores the requested 10 series and fills 4, which is 24 cards numbered 7 to 30.
    ASSERT_EQ(Data().RecordCount(), 24);
    EXPECT_EQ(Cell(0, "Num").toInt(), 7);
    EXPECT_EQ(Cell(23, "Num").toInt(), 30);
    // Nothing was printed, so the next run must begin with the same card.
    EXPECT_EQ(form->edtStart->Value().toInt(), 7);
    EXPECT_TRUE(form->rb1x6->isEnabled());
}

TEST_F(Window, AfterAPrintThatDidNotGoAheadTheInputsAreEnabledAndTheFirstCardStays) {
    ModalCloser closer;
    form->edtNumSheets->SetValue(Variant(3));
    form->edtStart->SetValue(Variant(1));
    for (TButton* run : {form->btnPrint, form->btnPdf}) {
        QTest::mouseClick(run, Qt::LeftButton);
        // The fill comes before the dialogs, so cancelling still leaves the 3 series, 18 cards, in
        // the table.
        EXPECT_EQ(Data().RecordCount(), 18);
        EXPECT_EQ(form->edtStart->Value().toInt(), 1);
        for (QWidget* w : {static_cast<QWidget*>(form->edtNumSheets), static_cast<QWidget*>(form->edtTemplate),
                           static_cast<QWidget*>(form->btnPrint), static_cast<QWidget*>(form->rb1x6),
                           static_cast<QWidget*>(form->rb2x3)})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }
    EXPECT_EQ(form->report->ReportOptions.Name, QStringLiteral("Cartelle della Quarnel"));
}

// --- print, PDF and preview runs, driven through the engine's real dialogs

namespace {

const QString ReportTitle = QStringLiteral("Cartelle della Quarnel");

// The print dialog: cancelled, or confirmed with "Print to File (PDF)" into `file`.
void WhenPrintDialog(bool confirm, const QString& file = {}) {
    // Registers the answer and returns. The dialog appears during a later click, so call this
    // first. The file name is captured by value because the answer runs after this function has
    // ended.
    Drive::WhenModal<QPrintDialog>({}, [confirm, file](QPrintDialog* d) {
        if (!confirm) {
            d->reject();
            return;
        }
        // The entry for printing to a PDF file is the last in the list, after however many
        // printers the machine has.
        if (auto* printers = d->findChild<QComboBox*>(QStringLiteral("printers")))
            printers->setCurrentIndex(printers->count() - 1);
        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("filename")))
            name->setText(file);
        d->accept();
    });
}

// Names the point where the export ends: at the options, at the save dialog, or with a written
// file.
enum class PdfAnswer { CancelOptions, CancelSave, Save };

// The export's options dialog, then its save dialog.
void WhenPdfDialogs(PdfAnswer answer, const QString& file = {}) {
    Drive::WhenModal<QDialog>(QStringLiteral("PdfOptionsDialog"), [answer, file](QDialog* d) {
        if (answer == PdfAnswer::CancelOptions) {
            d->findChild<QAbstractButton*>(QStringLiteral("btnCancel"))->click();
            return;
        }
        // The save dialog opens after OK in the options. Its answer is registered from inside the
        // first one, just before that click, so it is not waiting when the options are cancelled.
        Drive::WhenModal<QFileDialog>({}, [answer, file](QFileDialog* f) {
            if (answer == PdfAnswer::CancelSave)
                f->reject();
            else
                Drive::AcceptFileDialog(f, file);
        });
        d->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
    });
}

// Runs pdfinfo and picks the value from its "Field: value" line. The multiline option lets ^ and $
// match at each line. A missing field gives an empty string, which then fails the comparison in
// the test.
QString PdfInfo(const QString& file, const QString& field) {
    const auto m = QRegularExpression(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption)
                       .match(Drive::Run(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The card numbers printed after "cartella #", in page order.
QList<int> CardNumbers(const QString& file) {
    QList<int> numbers;
    // A dash as the output name makes pdftotext write to standard output. The numbers come back in
    // the order of the extracted text, so a test that cares only which cards exist sorts them.
    const QString text = Drive::Run(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    auto it = QRegularExpression(QStringLiteral("cartella # (\\d+)")).globalMatch(text);
    while (it.hasNext())
        numbers << it.next().captured(1).toInt();
    return numbers;
}

// The built-in 1x6 layout as a file, its script extended by `functions` and
// its main block by `main`; `dataset` renames the table the bands read.
QString LayoutFile(const QTemporaryDir& dir, const QString& name, const QString& functions,
                   const QString& main = {}, const QString& dataset = QStringLiteral("dataset")) {
    QFile builtIn(QStringLiteral(":/templates/1x6.fr3"));
    // EXPECT is used here since ASSERT returns without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(builtIn.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(builtIn.readAll());
    // Takes a copy to work on and replaces the ampersand first, so the entities added afterwards
    // are not escaped again.
    auto escape = [](QString text) {
        return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('"'), QStringLiteral("&quot;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QStringLiteral("\n"), QStringLiteral("&#13;&#10;"));
    };
    // The empty main block as it is written in the template's script attribute, closing quote
    // included. The check that follows matters: if the built-in template changed, replace() would
    // find nothing and the tests would run with an unmodified script.
    const QString tail = QStringLiteral("begin&#13;&#10;&#13;&#10;end.\"");
    EXPECT_TRUE(xml.contains(tail));
    xml.replace(tail, escape(functions + QStringLiteral("\n\nbegin\n") + main + QStringLiteral("\nend.")) + QLatin1Char('"'));
    // With the default argument this puts back the same text. Another name leaves the bands
    // pointing at a table the engine does not know.
    xml.replace(QStringLiteral("DataSet=\"dataset\" DataSetName=\"dataset\""),
                QStringLiteral("DataSet=\"%1\" DataSetName=\"%1\"").arg(dataset));
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    return path;
}

// The inputs that the runs disable while the pages are built, and the free texts.
QList<QWidget*> Inputs(TFormMain* f) {
    // The order is significant: EnabledOnes joins names in list order, and tests compare the
    // result with a fixed text.
    return {f->edtNumSheets, f->edtStart, f->edtTitle, f->edtSubtitle, f->edtTemplate,
            f->btnPreview,   f->btnPrint, f->btnPdf,   f->rb1x6,       f->rb2x3};
}

// Turns the state of a group into one string, so a failure names the controls that differ. An
// empty string means that all are disabled.
QString EnabledOnes(const QList<QWidget*>& widgets) {
    QStringList names;
    for (QWidget* w : widgets)
        if (w->isEnabled())
            names << w->objectName();
    return names.join(QLatin1Char(' '));
}

} // namespace

TEST_F(Window, PrintAndPdfMoveTheFirstCardOnOnlyWhenTheOutputWentAhead) {
    QTemporaryDir out;
    struct Case {
        const char* name;
        bool pdf;
        // Sets up the dialog answers for the case and returns before the run starts. Cases that
        // end in a cancel ignore the file name.
        std::function<void(const QString&)> drive;
        bool goesAhead;
    } cases[] = {
        {"print cancelled", false, [](const QString&) { WhenPrintDialog(false); }, false},
        {"options cancelled", true, [](const QString&) { WhenPdfDialogs(PdfAnswer::CancelOptions); }, false},
        {"save cancelled", true, [](const QString&) { WhenPdfDialogs(PdfAnswer::CancelSave); }, false},
        {"printed", false, [](const QString& file) { WhenPrintDialog(true, file); }, true},
        {"exported", true, [](const QString& file) { WhenPdfDialogs(PdfAnswer::Save, file); }, true},
    };
    form->edtNumSheets->SetValue(Variant(3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->edtStart->SetValue(Variant(1));
        // Taken anew for each case, because a cancelled run also uses up series and the next one
        // continues from there.
        const int lastSeries = SeriesOf(Data().RecordCount() - 1);
        const QString file = out.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_'))
                                          + QStringLiteral(".pdf"));
        if (c.pdf) {
            QFile existing(file); // replaced without a question
            // Opening for writing creates an empty file, so the export meets an existing name. The
            // dialog must replace it without a further question, which would have nobody to answer
            // it.
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        }
        c.drive(file);
        QTest::mouseClick(c.pdf ? form->btnPdf : form->btnPrint, Qt::LeftButton);

        // Three series from card 1 print 1 to 18, so the box moves to 19. A cancel at any of the
        // tested stages leaves it at 1.
        EXPECT_EQ(form->edtStart->Value().toInt(), c.goesAhead ? 19 : 1);
        // Three new series, also when the output was cancelled.
        ASSERT_EQ(Data().RecordCount(), 18);
        EXPECT_EQ(SeriesOf(0), lastSeries % 50000 + 1);
        // The third series is two after the first. With 49999 as the last one used, the run has
        // 50000, 1 and 2.
        EXPECT_EQ(SeriesOf(17), (lastSeries + 2) % 50000 + 1);
        EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(EngineErrors.isEmpty()) << EngineErrors.join(QLatin1Char('\n')).toStdString();
        if (!c.goesAhead)
            continue;
        // The 1x6 layout puts the six cards of one series on a page, so 3 series make 3 pages.
        EXPECT_EQ(PdfInfo(file, QStringLiteral("Pages")), QStringLiteral("3"));
        QList<int> expected;
        for (int n = 1; n <= 18; ++n)
            expected << n;
        QList<int> numbers = CardNumbers(file);
        // The aim is that each card appears once, whatever order the text extraction finds them
        // in.
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(PdfInfo(file, QStringLiteral("Title")), ReportTitle);
        // Author and subject are compared for the export alone; the title above holds for the
        // printed file too.
        if (c.pdf) {
            EXPECT_EQ(PdfInfo(file, QStringLiteral("Author")), QStringLiteral("Stampa Quarnel - Kestrilo"));
            EXPECT_EQ(PdfInfo(file, QStringLiteral("Subject")), QStringLiteral("Cartelle della quarnel"));
            EXPECT_EQ(PdfInfo(file, QStringLiteral("Encrypted")), QStringLiteral("no"));
        }
    }
}

TEST_F(Window, ATemplatesLastPrintedCardNoDecidesTheNextFirstCard) {
#if !QUARNEL_HAVE_SCRIPT
    GTEST_SKIP() << "the script interpreter is not in the build";
#endif
    QTemporaryDir dir;
    // After a successful output the script's answer plus one becomes the next first card: 40 gives
    // 41. If the script fails, the fill's own answer of 19 stands. So it does for 2147483647,
    // where adding one would leave the 32-bit range.
    struct Case {
        const char* functions;
        const char* main;
        int next; // after 3 series from card 1; the fill answers 19
    } cases[] = {
        // The answer is worked out while the pages are built: the script is not compiled anew.
        {"var Last: Integer;\nfunction LastPrintedCardNo: Integer;\nbegin\n  Result := Last;\nend;", "  Last := 40;", 41},
        {"function LastPrintedCardNo: Integer;\nbegin\n  Result := 18 div (3 - 3);\nend;", "", 19},
        {"function LastPrintedCardNo: Integer;\nbegin\n  Result := 2147483647;\nend;", "", 19},
    };
    form->edtNumSheets->SetValue(Variant(3));
    int index = 0;
    for (const Case& c : cases) {
        const QString path = LayoutFile(dir, QStringLiteral("ultima%1.fr3").arg(index++),
                                        QString::fromLatin1(c.functions), QString::fromLatin1(c.main));
        form->edtTemplate->SetText(path);
        // Print and export share the rule, so each script goes through both, starting again from
        // card 1.
        for (bool pdf : {false, true}) {
            SCOPED_TRACE(std::string(c.functions) + (pdf ? " / PDF" : " / print"));
            form->edtStart->SetValue(Variant(1));
            const QString file = dir.filePath(QStringLiteral("out%1%2.pdf").arg(index).arg(pdf));
            if (pdf)
                WhenPdfDialogs(PdfAnswer::Save, file);
            else
                WhenPrintDialog(true, file);
            QTest::mouseClick(pdf ? form->btnPdf : form->btnPrint, Qt::LeftButton);
            // Without the file the output did not go ahead, and an unmoved card number would say
            // nothing about the script.
            EXPECT_TRUE(QFile::exists(file));
            EXPECT_EQ(form->edtStart->Value().toInt(), c.next);
        }
    }
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Window, WhileThePagesAreBuiltTheInputsAreDisabledButTheFreeTexts) {
    QTemporaryDir dir;
    // Bands reading a table that does not exist: the engine lists errors while it builds.
    const QString unknown = LayoutFile(dir, QStringLiteral("ignoto.fr3"), {}, {}, QStringLiteral("sconosciuto"));
    const QString none;
    const QString all = QStringLiteral("edtNumSheets edtStart edtTitle edtSubtitle edtTemplate btnPreview btnPrint "
                                       "btnPdf rb1x6 rb2x3");
    // `during` lists the inputs enabled while the pages are built, `after` those enabled once that
    // is over. With the exact default text the layout buttons are disabled as well; with a file
    // name a run does not touch them, so they stay enabled as the test set them.
    struct Case {
        const char* box;
        QString during, after;
    } cases[] = {
        // Built-in selection, the working report as a design run may leave it.
        {"[default]", none, all},
        // Not the exact text: a file name, so the layout buttons are left as they are.
        {"[Default]", QStringLiteral("rb1x6 rb2x3"), all},
    };
    // The dialogs and the preview that follow the preparation are cancelled;
    // the inputs are enabled again by the time they appear.
    QStringList atDialog;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // The state is noted before the window is closed. It belongs to the moment the dialog
            // is open, not to the end of the run.
            atDialog << EnabledOnes(Inputs(form));
            w->close();
        }
    });
    closer.start(20);
    for (const Case& c : cases)
        for (TButton* run : {form->btnPrint, form->btnPdf, form->btnPreview}) {
            SCOPED_TRACE(std::string(c.box) + " / " + run->objectName().toStdString());
            form->edtTemplate->SetText(QString::fromLatin1(c.box));
            // Loading straight into the report leaves the box text alone. The run thus meets a
            // report with faulty bands under both texts.
            form->report->LoadFromFile(unknown);
            form->rb1x6->setEnabled(true); // so that an unwanted change shows
            form->rb2x3->setEnabled(true);
            QString during, freeTexts;
            int lists = 0;
            // The engine reports its error list in the middle of building the pages, which makes
            // this hook a probe into that phase.
            SetErrorListHook([&](const QString&, const QStringList&) {
                ++lists;
                during = EnabledOnes(Inputs(form));
                freeTexts = EnabledOnes({form->edtField1, form->edtField2, form->edtField3});
            });
            atDialog.clear();
            QTest::mouseClick(run, Qt::LeftButton);
            // Comparing with a one-element list also proves that a single window appeared, so no
            // second dialog followed the cancelled one.
            EXPECT_EQ(atDialog, QStringList{c.after});
            // If the hook had not run, `during` would be empty and the first case would pass by
            // accident.
            ASSERT_EQ(lists, 1);
            EXPECT_EQ(during, c.during);
            EXPECT_EQ(freeTexts, QStringLiteral("edtField1 edtField2 edtField3"));
            EXPECT_EQ(EnabledOnes(Inputs(form)), c.after);
        }
}

TEST_F(Window, APreparationThatFailsEnablesTheInputsAgainAndShowsTheMessage) {
    QTemporaryDir dir;
    const QString unknown = LayoutFile(dir, QStringLiteral("ignoto.fr3"), {}, {}, QStringLiteral("sconosciuto"));
    const QString message = QStringLiteral("Elenco degli errori non disponibile");
    // The exception starts deep inside the engine and has to travel through the run, which must
    // still restore the inputs on its way out.
    SetErrorListHook([&](const QString&, const QStringList&) { throw Exception(message); });
    int dialogs = 0;
    QTimer watch;
    // Counts windows and closes them, so an unexpected dialog is reported by the count and does
    // not block the click.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++dialogs;
            w->close();
        }
    });
    watch.start(20);
    form->edtStart->SetValue(Variant(5));
    for (TButton* run : {form->btnPrint, form->btnPdf, form->btnPreview}) {
        SCOPED_TRACE(run->objectName().toStdString());
        Shown.clear();
        // Repeated for each button, so every run starts with the faulty report whatever the
        // previous one left loaded.
        form->report->LoadFromFile(unknown); // with "[default]" in the box
        QTest::mouseClick(run, Qt::LeftButton);
        EXPECT_EQ(Shown, QStringList{message});
        // A failed preparation ends the run before the print dialog, the export options or the
        // preview can open.
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(EnabledOnes(Inputs(form)), QStringLiteral("edtNumSheets edtStart edtTitle edtSubtitle edtTemplate "
                                                            "btnPreview btnPrint btnPdf rb1x6 rb2x3"));
        EXPECT_EQ(form->edtStart->Value().toInt(), 5);
    }
}

// --- start-up and shut-down

namespace {

const QString Key = QStringLiteral("Software\\Kestrilo\\Quarnel\\");
// Stored prints the values in this order and Boxes uses the same one, so a change here needs a
// change there and in the expected texts.
const QStringList Names = QStringLiteral("Numfogli Inizio Titolo Sottotitolo Campo1 Campo2 Campo3 Template")
                              .split(QLatin1Char(' '));

// The eight stored values as text, in the settings' order; "-" for a missing one.
QString Stored() {
    // Opened for reading and without creating the key, so that looking at the store cannot alter
    // it. A missing key gives "no key", which differs from a key with missing values.
    TRegistry reg(KEY_READ);
    if (!reg.OpenKey(Key, false))
        return QStringLiteral("no key");
    QStringList values;
    for (const QString& name : Names) {
        // Numbers are printed bare and strings in quotes, so the stored type shows too: a count
        // kept as text appears as "3" with quotes and does not match a plain 3.
        if (!reg.ValueExists(name))
            values << QStringLiteral("-");
        else if (*reg.GetDataType(name) == REG_DWORD)
            values << QString::number(reg.ReadInteger(name));
        else
            values << QLatin1Char('"') + reg.ReadString(name) + QLatin1Char('"');
    }
    return values.join(QLatin1Char(' '));
}

// What the eight boxes show, in the same form.
QString Boxes(TFormMain* f) {
    // The arg() form with many arguments fills the places in one pass, so a box text containing
    // something like %1 is not taken for a placeholder.
    return QStringLiteral("%1 %2 \"%3\" \"%4\" \"%5\" \"%6\" \"%7\" \"%8\"")
        .arg(f->edtNumSheets->Value().toString(), f->edtStart->Value().toString(), f->edtTitle->Text(),
             f->edtSubtitle->Text(), f->edtField1->Text(), f->edtField2->Text(), f->edtField3->Text(),
             f->edtTemplate->Text());
}

// Creates the key when needed, then hands the open registry to `change`. Call it while no window
// lives, otherwise the close writes over the values.
void Store(const std::function<void(TRegistry&)>& change) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    change(reg);
}

QByteArray Saved(const TReport& report) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    report.SaveToStream(buffer, true, false, false);
    return buffer.data();
}

} // namespace

TEST_F(Window, TheFirstStartWritesTheDefaultsAndShowsThem) {
    // Read while the window is open: the start itself stored the defaults, not the close.
    EXPECT_EQ(Stored(), QStringLiteral("1 1 \"\" \"\" \"\" \"\" \"\" \"[default]\""));
    EXPECT_EQ(Boxes(form), QStringLiteral("1 1 \"\" \"\" \"\" \"\" \"\" \"[default]\""));
    EXPECT_EQ(WorkingReport(), form->Template1x6()->data());
    EXPECT_EQ(Data().RecordCount(), 12);
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(Window, StartUpRestoresAMissingValueAloneAndKeepsTheStoredOnes) {
    const QString full = QStringLiteral("4 25 \"Tombola\" \"sotto\" \"uno\" \"due\" \"tre\" \"[default]\"");
    struct Case {
        const char* value; // deleted before the start
        const char* stored; // after the start
    } cases[] = {
        {"Inizio", "4 1 \"Tombola\" \"sotto\" \"uno\" \"due\" \"tre\" \"[default]\""},
        {"Titolo", "4 25 \"\" \"sotto\" \"uno\" \"due\" \"tre\" \"[default]\""},
        {"Campo3", "4 25 \"Tombola\" \"sotto\" \"uno\" \"due\" \"\" \"[default]\""},
        {"Template", "4 25 \"Tombola\" \"sotto\" \"uno\" \"due\" \"tre\" \"[default]\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The old window closes first and writes its own values. The full set is then stored over
        // them and one value is deleted.
        Restart([&] {
            Store([&](TRegistry& reg) {
                reg.WriteInteger(QStringLiteral("Numfogli"), 4);
                reg.WriteInteger(QStringLiteral("Inizio"), 25);
                reg.WriteString(QStringLiteral("Titolo"), QStringLiteral("Tombola"));
                reg.WriteString(QStringLiteral("Sottotitolo"), QStringLiteral("sotto"));
                reg.WriteString(QStringLiteral("Campo1"), QStringLiteral("uno"));
                reg.WriteString(QStringLiteral("Campo2"), QStringLiteral("due"));
                reg.WriteString(QStringLiteral("Campo3"), QStringLiteral("tre"));
                reg.WriteString(QStringLiteral("Template"), QStringLiteral("[default]"));
                // Confirms the starting point. Without it, a value that was never written could
                // pass for one that was restored.
                ASSERT_EQ(Stored(), full);
                reg.DeleteValue(QString::fromLatin1(c.value));
            });
        });
        // The deleted value is back with its default, 1 for the first card or an empty text, and
        // the seven others are as stored. The boxes must show the same line.
        EXPECT_EQ(Stored(), QString::fromLatin1(c.stored));
        EXPECT_EQ(Boxes(form), QString::fromLatin1(c.stored));
    }
}

TEST_F(Window, AnEmptyStoredTemplateIsKeptAndSelectsTheBuiltInLayouts) {
    form->rb2x3->setChecked(true);
    Restart([] { Store([](TRegistry& reg) { reg.WriteString(QStringLiteral("Template"), QString()); }); });
    // The start reads the empty text as the default selection but does not rewrite it. The text
    // changes in the store at the next close, checked at the end.
    EXPECT_TRUE(Stored().endsWith(QStringLiteral(" \"\""))) << Stored().toStdString();
    EXPECT_EQ(form->edtTemplate->Text(), QStringLiteral("[default]"));
    EXPECT_TRUE(form->rb1x6->isChecked()); // the layout choice is not stored
    EXPECT_TRUE(form->rb2x3->isEnabled());
    EXPECT_EQ(WorkingReport(), form->Template1x6()->data());
    Restart();
    EXPECT_TRUE(Stored().endsWith(QStringLiteral(" \"[default]\""))) << Stored().toStdString();
}

TEST_F(Window, AStartThatFailsAtTheFirstSettingKeepsTheDesignValues) {
    const QString design = QStringLiteral("1 1 \"\" \"\" \"\" \"\" \"\" \"[default]\"");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        // Depends on whether the key was opened. If so, the close replaces all values, including
        // those the failed start never reached.
        bool closeWrites; // the close rewrites every value from the boxes
    } cases[] = {
        {"a number stored as text",
         [] {
             Store([](TRegistry& reg) {
                 // Text where a number is expected makes the very first read fail. The later
                 // values are valid but must not reach the boxes, since the start stops there.
                 reg.WriteString(QStringLiteral("Numfogli"), QStringLiteral("3"));
                 reg.WriteInteger(QStringLiteral("Inizio"), 25);
                 reg.WriteString(QStringLiteral("Titolo"), QStringLiteral("Tombola"));
                 reg.WriteString(QStringLiteral("Template"), QStringLiteral("/da/qualche/parte.fr3"));
             });
         },
         true},
        // The store's folder cannot be made: the key is neither opened nor created.
        {"a key that cannot be created",
         [this] {
             // A plain file stands where the store path needs a folder, so creating that folder
             // fails on any platform.
             QFile blocker(store.filePath(QStringLiteral("file")));
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
             TRegistry::SetStoreFile(store.filePath(QStringLiteral("file/registry.reg")));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown.clear();
        Restart(c.prepare);
        ASSERT_EQ(Shown.size(), 1);
        // The message names the setting at which the start stopped, the first of the eight in both
        // cases.
        EXPECT_TRUE(Shown[0].contains(QStringLiteral("Numfogli"))) << Shown[0].toStdString();
        EXPECT_EQ(Boxes(form), design);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(Data().RecordCount(), 0); // no fill at start-up
        Shown.clear();
        // Freed without Restart, so the store can be inspected between this close and the next
        // start.
        TApplication::Instance()->FreeForm(form);
        form = nullptr;
        // With the key open the close saves quietly. Without it the close fails in its turn and
        // shows one message.
        EXPECT_EQ(Shown.size(), c.closeWrites ? 0 : 1);
        EXPECT_EQ(Stored(), c.closeWrites ? design : QStringLiteral("no key"));
        // The next case and TearDown both begin by freeing a form, so one has to exist again.
        TApplication::Instance()->CreateForm(form);
    }
}

TEST_F(Window, ClosingAfterAPrintStoresTheCardAfterTheLastOne) {
    QTemporaryDir out;
    form->edtNumSheets->SetValue(Variant(2));
    form->edtStart->SetValue(Variant(5));
    WhenPrintDialog(true, out.filePath(QStringLiteral("stampa.pdf")));
    QTest::mouseClick(form->btnPrint, Qt::LeftButton);
    Restart();
    // Two series from card 5 use 5 to 16. The run puts 17 in the box and the close stores it.
    EXPECT_TRUE(Stored().startsWith(QStringLiteral("2 17 "))) << Stored().toStdString();
    EXPECT_EQ(form->edtStart->Value().toInt(), 17);
}

TEST_F(Window, OfTwoWindowsTheOneClosedLastDecides) {
    for (bool firstClosesLast : {false, true}) {
        SCOPED_TRACE(firstClosesLast);
        TFormMain* other = nullptr;
        TApplication::Instance()->CreateForm(other);
        ASSERT_NE(other, nullptr);
        form->edtTitle->SetText(QStringLiteral("primo"));
        form->edtStart->SetValue(Variant(7));
        other->edtTitle->SetText(QStringLiteral("secondo"));
        other->edtStart->SetValue(Variant(31));
        if (firstClosesLast) {
            // The second window writes first, and then Restart closes the first window, whose
            // values stay in the store.
            TApplication::Instance()->FreeForm(other);
            Restart();
        } else {
            // Restart frees the first window before it calls `between`, so here the second window
            // writes last.
            Restart([&] { TApplication::Instance()->FreeForm(other); });
        }
        EXPECT_EQ(form->edtTitle->Text(), firstClosesLast ? QStringLiteral("primo") : QStringLiteral("secondo"));
        EXPECT_EQ(form->edtStart->Value().toInt(), firstClosesLast ? 7 : 31);
    }
}

TEST_F(Window, TheTitleCarriesTheVersionTextEvenWhenItIsEmpty) {
    EXPECT_EQ(form->Caption(), QStringLiteral("Stampa Quarnel - rel. " QUARNEL_VERSION_TEXT));
    // A version block that cannot be read gives an empty version text.
    Restart([] { ASSERT_TRUE(AddResource(0, RT_VERSION, 1, QByteArray("rotto"))); });
    // Resources belong to the process, not to the window, so the valid version block is put back
    // for later tests. The caption was composed at the start and keeps the empty version text.
    RegisterProgramResources();
    EXPECT_EQ(form->Caption(), QStringLiteral("Stampa Quarnel - rel. "));
}

TEST_F(Window, WithoutTheEngineTextsTheStartStopsBeforeTheSettingsButTheWindowOpens) {
    // The first window has already written defaults to the fixture's store. A new file name makes
    // "no key" at the end meaningful.
    const QString fresh = store.filePath(QStringLiteral("vuoto.reg"));
    Restart([&] {
        TRegistry::SetStoreFile(fresh);
        ASSERT_TRUE(RemoveResource(0, QStringLiteral("LANG"), QStringLiteral("ITALIAN")));
    });
    // Restored before the assertions below, because a failed one leaves the test and would
    // otherwise deprive later tests of the texts.
    RegisterProgramResources();
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].contains(QStringLiteral("ITALIAN"))) << Shown[0].toStdString();
    // The start stopped at the language texts, ahead of the templates, the settings and the fill.
    // Empty templates, the missing key and a table without records each show one of these steps
    // undone.
    EXPECT_EQ(form->Template1x6()->size(), 0);
    EXPECT_EQ(form->Template2x3()->size(), 0);
    EXPECT_EQ(Stored(), QStringLiteral("no key"));
    EXPECT_EQ(Boxes(form), QStringLiteral("1 1 \"\" \"\" \"\" \"\" \"\" \"[default]\""));
    EXPECT_EQ(Data().RecordCount(), 0);
    TReport empty;
    empty.Clear();
    EXPECT_EQ(WorkingReport(), Saved(empty));
    EXPECT_TRUE(form->isVisible());
    // With no key open the close cannot write either; it says so.
    Shown.clear();
    TApplication::Instance()->FreeForm(form);
    form = nullptr;
    EXPECT_EQ(Shown.size(), 1);
    EXPECT_EQ(Stored(), QStringLiteral("no key"));
    // Gives TearDown a form to free. The texts are registered again, so this window starts
    // normally.
    TApplication::Instance()->CreateForm(form);
}

int main(int argc, char** argv) {
    // Lets the tests run without a display, unless the caller chose a platform. Qt reads the
    // variable when the application object is built, so it must be set before that.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Must come before the first window, whose start needs the engine texts and whose caption uses
    // the version block.
    RegisterProgramResources(); // the version block and the engine's Italian texts, as the program has them
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
