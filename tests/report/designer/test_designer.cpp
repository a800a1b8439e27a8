// The designer driven as a user drives it: toolbar, mouse, keys, inspector, dialogs.

#include "DesignerFixture.h"

#include "MemTable.h"
#include "ObjectFactory.h"
#include "ReportOptionsDialog.h"
#include "ViewPainter.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTabBar>
#include <QTableWidget>

namespace {

// Parses the file into a fresh document, so the checks see what is on disk and not what the
// designer holds in memory. The caller owns the result, and objects found in it live only as long
// as it does.
std::unique_ptr<TReportDocument> ReadBack(const QString& fileName)
{
    auto doc = std::make_unique<TReportDocument>();
    TFr3Reader::ReadFile(fileName, *doc);
    return doc;
}

} // namespace

// Follows one memo through its whole life. Each stage builds on the state the one before left, the
// undo stack included, so the order of the stages matters.
TEST_F(DesignerTest, InsertedMemoIsPlacedDraggedEditedUndoneAndSavedAs)
{
    auto* band = Doc().FindObject(u"MasterData1");
    ASSERT_NE(band, nullptr);
    Trigger("actInsert_TfrxMemoView");
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(*band, {50, 20}));
    // The band starts with one view, Fancy1, so the new memo is the second child, at index 1.
    ASSERT_EQ(band->ChildCount(), 2);
    TReportObject* memo = band->Child(1);
    EXPECT_EQ(memo->ClassName(), QStringLiteral("TfrxMemoView"));
    EXPECT_EQ(memo->Name(), QStringLiteral("Memo2")); // Memo1 is taken
    // Placed on the grid near the click, with the designer's own font.
    EXPECT_NEAR(memo->Left(), 50, Surface()->GridSize());
    EXPECT_NEAR(memo->Top(), 20, Surface()->GridSize());
    EXPECT_EQ(memo->Property(u"ParentFont"), QStringLiteral("False"));
    EXPECT_EQ(memo->Font().Height, -13);
    EXPECT_EQ(memo->Font().Color, clWindowText);
    EXPECT_EQ(Window->Context().Selection(), std::vector{memo});
    EXPECT_TRUE(Surface()->InsertClass().isEmpty()) << "one click places one object";

    // A drag in several steps is one undo step.
    const double left = memo->Left(), top = memo->Top();
    const int stepsBefore = UndoCount();
    // A point inside the memo, 10 and 5 in from its corner, so the press starts a move and not a
    // resize.
    const QPoint grab = At(*memo, {10, 5});
    QTest::mousePress(Surface(), Qt::LeftButton, {}, grab);
    // Moves to offsets (20,5), (40,10), (60,15) and (80,20). The release repeats the last one, so
    // the whole shift is 80 by 20, give or take one grid step for snapping.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(Surface(), grab + QPoint(20 * i, 5 * i));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, grab + QPoint(80, 20));
    EXPECT_NEAR(memo->Left(), left + 80, Surface()->GridSize());
    EXPECT_NEAR(memo->Top(), top + 20, Surface()->GridSize());
    EXPECT_EQ(UndoCount(), stepsBefore + 1);

    EditInInspector(QStringLiteral("Text"), QStringLiteral("Totale: [dataset.\"Num\"]"));
    EXPECT_EQ(memo->Text(), QStringLiteral("Totale: [dataset.\"Num\"]"));
    EditInInspector(QStringLiteral("Font.Size"), QStringLiteral("20"));
    // The size typed is kept as a negative height: 20 becomes -20.
    EXPECT_EQ(memo->Font().Height, -20);
    // A yes/no property is edited by ticking column 1 of its item, not by typing.
    Window->Inspector()->ItemFor(QStringLiteral("Font.Bold"))->setCheckState(1, Qt::Checked);
    EXPECT_TRUE(memo->Font().Bold());

    Trigger("actUndo"); // bold
    Trigger("actUndo"); // size
    EXPECT_EQ(memo->Font().Height, -13);
    EXPECT_FALSE(memo->Font().Bold());
    // Text, size and bold were three separate steps. Two undos take back the last two and must
    // leave the text alone.
    EXPECT_EQ(memo->Text(), QStringLiteral("Totale: [dataset.\"Num\"]"));
    // Redo runs in the original order, size first and then bold, so both are needed to get back to
    // the final font.
    Trigger("actRedo");
    Trigger("actRedo");
    EXPECT_EQ(memo->Font().Height, -20);
    EXPECT_TRUE(memo->Font().Bold());

    // Save as, typing a name without extension.
    const QString typed = Dir.filePath(QStringLiteral("copia"));
    // The answer is set up before SaveAs is called, because the dialog opens and closes inside
    // that call.
    AnswerFileDialog(typed);
    EXPECT_TRUE(Window->SaveAs());
    const QString saved = typed + QStringLiteral(".fr3");
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_EQ(Report.FileName, saved);
    EXPECT_TRUE(Window->Saved());
    EXPECT_FALSE(Window->Modified());
    // Keep this pointer for the rest of the test: savedMemo and fancy point into the document it
    // owns.
    const auto back = ReadBack(saved);
    const auto* savedMemo = back->FindObject(u"Memo2");
    ASSERT_NE(savedMemo, nullptr);
    EXPECT_EQ(savedMemo->Text(), QStringLiteral("Totale: [dataset.\"Num\"]"));
    EXPECT_EQ(savedMemo->Font().Height, -20);
    EXPECT_TRUE(savedMemo->Font().Bold());
    EXPECT_EQ(savedMemo->Parent()->Name(), QStringLiteral("MasterData1"));
    // What the designer does not know survives.
    const auto* fancy = back->FindObject(u"Fancy1");
    ASSERT_NE(fancy, nullptr);
    EXPECT_EQ(fancy->ClassName(), QStringLiteral("TfrxFancyView"));
    EXPECT_EQ(fancy->Property(u"Sparkle"), QStringLiteral("7"));
    EXPECT_EQ(back->Root().Property(u"FutureOption"), QStringLiteral("42"));
    // Loading, editing and saving a report with an unknown class and an unknown property must not
    // have reported an error.
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(DesignerTest, SaveWritesToTheKnownFileAndCancelledSaveAsChangesNothing)
{
    // The report came from a file the program named: Save writes there, with no dialog.
    const QString original = Dir.filePath(QStringLiteral("small.fr3"));
    // The fixture's window was opened on a report with no file name. The name is set first and the
    // window then built anew, so that it starts out knowing the file.
    Report.FileName = original;
    Window.reset();
    OpenWindow();
    // The text is changed straight in the document, past the designer's own commands, and Save is
    // still expected to write it.
    Doc().FindObject(u"Memo1")->SetText(QStringLiteral("cambiato"));
    EXPECT_TRUE(Window->Save());
    // The document read back is a temporary that lives to the end of this statement, so no pointer
    // into it may be kept for later lines.
    EXPECT_EQ(ReadBack(original)->FindObject(u"Memo1")->Text(), QStringLiteral("cambiato"));

    // Rejecting the file dialog stands for the user's Cancel. SaveAs must then return false and
    // leave the report's file name as it was.
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(Window->SaveAs());
    EXPECT_EQ(Report.FileName, original);
}

TEST_F(DesignerTest, SaveOfAReportWithoutFileAsksForTheName)
{
    ASSERT_TRUE(Report.FileName.isEmpty());
    // This name already has its extension. The file must be found under exactly this name, so .fr3
    // is not added a second time.
    const QString name = Dir.filePath(QStringLiteral("nuovo.fr3"));
    AnswerFileDialog(name);
    Trigger("actSave");
    EXPECT_TRUE(QFileInfo::exists(name));
    EXPECT_EQ(Report.FileName, name);
}

// One answer to the save question and what must follow from it. StaysOpen is the window's expected
// visibility after close(), Saves whether the deletion reaches the file.
struct TCloseCase {
    QMessageBox::StandardButton Answer;
    bool StaysOpen;
    bool Saves;
};

// WithParamInterface adds the parameter to the existing fixture, so these cases get the same
// report, window and helpers as the plain tests.
class DesignerCloseTest : public DesignerTest, public ::testing::WithParamInterface<TCloseCase> {};

// Makes a change by deleting Memo1, closes the window with the given answer, then compares three
// things: the window, the file on disk and the report in memory.
TEST_P(DesignerCloseTest, ClosingWithChangesAsksWhetherToSave)
{
    const auto c = GetParam();
    const QString file = Dir.filePath(QStringLiteral("small.fr3"));
    Report.FileName = file;
    Window.reset();
    OpenWindow();
    Window->Surface()->setFocus();
    Window->Context().SelectOne(Doc().FindObject(u"Memo1"));
    Trigger("actDelete");
    ASSERT_EQ(Doc().FindObject(u"Memo1"), nullptr);
    // Both variables are filled in while close() runs, so they have to outlive that call.
    bool asked = false;
    QString question;
    // Set up before close(), which does not return until the question has been answered.
    AnswerQuestion(c.Answer, &asked, &question);
    Window->close();
    EXPECT_TRUE(asked);
    EXPECT_EQ(question, QStringLiteral("Salvare le modifiche al modello?"));
    EXPECT_EQ(Window->isVisible(), c.StaysOpen);
    // Compares two truths: Memo1 is gone from the file exactly when the answer saves. With Yes it
    // is gone and Saves is true; with No or Cancel it is still there and Saves is false.
    EXPECT_EQ(ReadBack(file)->FindObject(u"Memo1") == nullptr, c.Saves);
    // The designer edits the report in place: a change not saved stays in it.
    if (!c.StaysOpen) {
        EXPECT_EQ(Doc().FindObject(u"Memo1"), nullptr);
    }
    EXPECT_EQ(Report.FileName, file);
}

// Cancel keeps the window and saves nothing, No closes without saving, and Yes closes after
// saving.
INSTANTIATE_TEST_SUITE_P(Answers, DesignerCloseTest,
                         ::testing::Values(TCloseCase{QMessageBox::Cancel, true, false},
                                           TCloseCase{QMessageBox::No, false, false},
                                           TCloseCase{QMessageBox::Yes, false, true}),
                         [](const auto& info) {
                             // The answer replaces the running index in the test name, so a
                             // failure reads as Cancel, No or Yes. GoogleTest wants these names
                             // unique and made of letters, digits and underscores.
                             return info.param.Answer == QMessageBox::Cancel ? std::string("Cancel")
                                    : info.param.Answer == QMessageBox::No   ? std::string("No")
                                                                             : std::string("Yes");
                         });

TEST_F(DesignerTest, ClosingWithoutChangesAsksNothing)
{
    bool asked = false;
    // Cancel is the telling answer here: if a question did come up, the window would also stay
    // open and the visibility check would fail too.
    AnswerQuestion(QMessageBox::Cancel, &asked);
    Window->close();
    // Gives queued events 50 ms to run, so that a question raised late is still noticed.
    QTest::qWait(50);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(Window->isVisible());
}

// Arrow keys move the selection, and Shift with an arrow resizes it. Moves in a row merge into one
// undo step, even in different directions, while the resize opens a step of its own.
TEST_F(DesignerTest, ArrowKeysMoveAndResizeAndRepeatedNudgesAreOneStep)
{
    auto* memo = Doc().FindObject(u"Memo1");
    Window->Context().SelectOne(memo);
    Surface()->setFocus();
    const double grid = Surface()->GridSize();
    const int steps = UndoCount();
    QTest::keyClick(Surface(), Qt::Key_Right);
    QTest::keyClick(Surface(), Qt::Key_Right);
    QTest::keyClick(Surface(), Qt::Key_Down);
    // Two presses to the right and one down from (0, 0) give a left of two grid steps and a top of
    // one.
    EXPECT_NEAR(memo->Left(), 2 * grid, 1e-6);
    EXPECT_NEAR(memo->Top(), grid, 1e-6);
    // The count is compared with the one taken before the first key: three key presses add a
    // single step.
    EXPECT_EQ(UndoCount(), steps + 1);
    QTest::keyClick(Surface(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(memo->Width(), 200 + grid, 1e-6);
    // The first undo takes back the resize, the second all three nudges at once, which returns the
    // memo to left 0 and width 200.
    Trigger("actUndo");
    Trigger("actUndo");
    EXPECT_DOUBLE_EQ(memo->Left(), 0);
    EXPECT_DOUBLE_EQ(memo->Width(), 200);
    // Without snapping the arrows move by one unit.
    Window->Action(QStringLiteral("actSnapToGrid"))->setChecked(false);
    // The memo is still selected after the undos, so the key acts on it without a new click.
    QTest::keyClick(Surface(), Qt::Key_Left);
    // From 0 one unit to the left is -1: a view may leave its band's left edge and is not held at
    // 0.
    EXPECT_DOUBLE_EQ(memo->Left(), -1);
}

TEST_F(DesignerTest, HandlesResizeAndShiftClickAndRubberBandSelectSeveral)
{
    auto* memo = Doc().FindObject(u"Memo1");
    auto* fancy = Doc().FindObject(u"Fancy1");
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(*memo, {20, 10}));
    // The single selection is the starting point for what follows: first the resize by a handle,
    // then the Shift click that adds to it.
    ASSERT_EQ(Window->Context().Selection(), std::vector{memo});
    // The bottom-right handle.
    const QPoint handle = At(*memo, {200, 20});
    QTest::mousePress(Surface(), Qt::LeftButton, {}, handle);
    QTest::mouseMove(Surface(), handle + QPoint(38, 19));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, handle + QPoint(38, 19));
    // The memo starts 200 wide and 20 high. Dragging the corner by (38, 19) gives 238 by 39,
    // within one grid step because the result snaps.
    EXPECT_NEAR(memo->Width(), 238, Surface()->GridSize());
    EXPECT_NEAR(memo->Height(), 39, Surface()->GridSize());
    // The bottom-right handle leaves the opposite corner in place, so the left edge must not move.
    EXPECT_DOUBLE_EQ(memo->Left(), 0);

    QTest::mouseClick(Surface(), Qt::LeftButton, Qt::ShiftModifier, At(*fancy, {25, 25}));
    // The comparison covers order too: the view added with Shift comes after the one selected
    // first.
    EXPECT_EQ(Window->Context().Selection(), (std::vector{memo, fancy}));
    // Both move together.
    Surface()->setFocus();
    QTest::keyClick(Surface(), Qt::Key_Down);
    EXPECT_NEAR(memo->Top(), Surface()->GridSize(), 1e-6);
    // Fancy1 starts at top 10 and Memo1 at 0. Both move by the same grid step and keep their
    // distance; neither is pulled to a common line.
    EXPECT_NEAR(fancy->Top(), 10 + Surface()->GridSize(), 1e-6);

    // A rubber band from empty paper picks the views it touches.
    auto* band = Doc().FindObject(u"MasterData1");
    // Worked out in page units, 5 left of the band's bottom-right corner and 40 below it, and only
    // then turned into widget pixels for the mouse.
    const QPoint from = Surface()->ToWidget(Surface()->PageRectOf(*band).bottomRight() + QPointF(-5, 40));
    QTest::mousePress(Surface(), Qt::LeftButton, {}, from);
    // The band is drawn backwards, up and to the left, and ends inside Fancy1. It does not have to
    // enclose a view to pick it.
    QTest::mouseMove(Surface(), At(*fancy, {25, 25}));
    QTest::mouseRelease(Surface(), Qt::LeftButton, {}, At(*fancy, {25, 25}));
    // The rubber band replaces the earlier selection of two, so Memo1 has to drop out of it.
    EXPECT_EQ(Window->Context().Selection(), std::vector{fancy});
}

TEST_F(DesignerTest, ScriptEditsAreUndoableAndTheCompileCheckShowsTheError)
{
    auto* editor = Window->ScriptEditor()->Editor();
    Window->Tabs()->setCurrentWidget(Window->ScriptEditor());
    // With everything selected, the first character typed replaces the old script, so the result
    // holds the three typed lines only.
    editor->selectAll();
    const QStringList lines{QStringLiteral("begin"), QStringLiteral("  x := ;"), QStringLiteral("end.")};
    for (int i = 0; i < lines.size(); ++i) {
        // Return is pressed between lines and not after the last, so the script ends at "end."
        // with no line break.
        if (i > 0)
            QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClicks(editor, lines[i]);
    }
    // The document keeps the script with CR LF line ends, although each break was typed as a
    // single Return.
    EXPECT_EQ(Doc().ScriptText(), QStringLiteral("begin\r\n  x := ;\r\nend."));
    Trigger("actCompile");
    auto* messages = Window->ScriptEditor()->Messages();
    ASSERT_GT(messages->count(), 0);
    EXPECT_FALSE(Report.Errors().isEmpty());
    // The first message shown is the report's first error, word for word.
    EXPECT_EQ(messages->item(0)->text(), Report.Errors().front());
#if QUARNEL_HAVE_SCRIPT
    // Only checked with the interpreter built in. Without it the message names no line, and LineOf
    // gives 0 for such a text.
    EXPECT_EQ(TScriptEditor::LineOf(messages->item(0)->text()), 2);
    EXPECT_EQ(Window->ScriptEditor()->CursorLine(), 2);
#endif
    // All the typing is one step.
    Trigger("actUndo");
    // The script was empty before the typing, so one undo has to bring back the empty script in
    // the document and in the editor alike.
    EXPECT_EQ(Doc().ScriptText(), TReportDocument::EmptyScript());
    EXPECT_EQ(Window->ScriptEditor()->Text(), TReportDocument::EmptyScript());
}

// LineOf takes the line and not the column: the first message gives 12, not 3. A message with no
// position gives 0, which cannot be mistaken for a line because lines count from 1.
TEST(ScriptEditorLine, LineOfReadsTheEngineMessage)
{
    EXPECT_EQ(TScriptEditor::LineOf(QStringLiteral("Riga 12, colonna 3: atteso ';'")), 12);
    EXPECT_EQ(TScriptEditor::LineOf(QStringLiteral("Interprete di script non disponibile")), 0);
}

TEST_F(DesignerTest, DatasetFieldsDroppedOnABandBecomeBoundMemos)
{
    // Declared before the bridge that points to it. Locals are destroyed in reverse order, so the
    // table outlives the bridge.
    TMemTable table;
    table.AddField(QStringLiteral("Title"), TFieldType::WideString, 64);
    table.AddField(QStringLiteral("Num"), TFieldType::Integer);
    TReportDataSet bridge;
    bridge.UserName = QStringLiteral("dataset");
    bridge.DataSet = &table;
    // The bridge was made after the window, so the tree has to be built again to list it and its
    // two fields.
    Window->DataTree()->Rebuild();
    auto* set = Window->DataTree()->topLevelItem(0);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->childCount(), 2);
    EXPECT_EQ(set->child(1)->text(0), QStringLiteral("Num"));

    auto* band = Doc().FindObject(u"MasterData1");
    // The test owns the data. The drag and drop events only borrow the pointer, so it has to live
    // until the last event has been sent.
    std::unique_ptr<QMimeData> data(Window->DataTree()->MimeDataOf(set->child(1)));
    ASSERT_NE(data, nullptr);
    const QPointF at = At(*band, {120, 40});
    // A drop follows an accepted enter in a real drag, so the enter event is sent first and its
    // acceptance checked.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &drop);
    ASSERT_EQ(band->ChildCount(), 2);
    auto* memo = band->Child(1);
    // The name is the dataset's name followed by the field's: dataset and Num give datasetNum.
    EXPECT_EQ(memo->Name(), QStringLiteral("datasetNum"));
    EXPECT_EQ(memo->DataSet(), QStringLiteral("dataset"));
    EXPECT_EQ(memo->DataSetName(), QStringLiteral("dataset"));
    EXPECT_EQ(memo->DataField(), QStringLiteral("Num"));
    // The field is bound by its properties and also written as an expression in the text, so both
    // have to agree.
    EXPECT_EQ(memo->Text(), QStringLiteral("[dataset.\"Num\"]"));
    EXPECT_NEAR(memo->Left(), 120, Surface()->GridSize());

    // Outside every band there is nothing to bind to.
    const QPointF outside = Surface()->ToWidget(QPointF(5, 5));
    QDropEvent missed(outside, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(Surface(), &missed);
    // The missed drop must not add a memo: the count stays at the two reached by the first drop.
    EXPECT_EQ(band->ChildCount(), 2);
}

// Runs through the table of band kinds itself, so a kind added there is tested without a change
// here.
TEST_F(DesignerTest, EveryBandKindCanBeAddedAndIsKnownToTheModel)
{
    auto* page = Doc().FindObject(u"Page1");
    for (const auto& kind : BandKinds()) {
        const int before = page->ChildCount();
        Window->Action(QStringLiteral("actBand_") + QLatin1String(kind.ClassName))->trigger();
        ASSERT_EQ(page->ChildCount(), before + 1) << kind.ClassName;
        // New children are appended, so the count taken before the action is the index of the new
        // band.
        auto* band = page->Child(before);
        EXPECT_TRUE(band->IsBand()) << kind.ClassName;
        // A class name the model cannot map would come out as None. This ties the designer's table
        // to the model's.
        EXPECT_NE(band->BandKind(), TBandKind::None) << kind.ClassName;
        // This is 19 cm at 37.7953 units to the centimetre: 19 x 37.7953 = 718.1107.
        EXPECT_DOUBLE_EQ(band->Width(), 718.1107);
        // Below everything else, so it never covers another band.
        for (auto* other : TReportDocument::Bands(*page))
            if (other != band) {
                EXPECT_GE(band->Top(), other->Top() + other->Height()) << kind.ClassName;
            }
    }
    Window->Context().SelectOne(Doc().FindObject(u"MasterData2"));
    EditInInspector(QStringLiteral("RowCount"), QStringLiteral("5"));
    EditInInspector(QStringLiteral("Columns"), QStringLiteral("2"));
    // The inspector was given the text "5", and the property must read back as the number 5.
    EXPECT_EQ(Doc().FindObject(u"MasterData2")->IntProperty(u"RowCount"), 5);
    EXPECT_EQ(Doc().FindObject(u"MasterData2")->IntProperty(u"Columns"), 2);
}

TEST_F(DesignerTest, EveryViewKindCanBePlaced)
{
    auto* band = Doc().FindObject(u"MasterData1");
    for (const auto& kind : ViewKinds()) {
        if (QLatin1String(kind.ClassName) == QLatin1String("TfrxPictureView"))
            continue; // asks for a file first: below
        const int before = band->ChildCount();
        // The temporary byte array lives until Trigger returns, so the pointer into it holds for
        // the whole call.
        Trigger((QByteArray("actInsert_") + kind.ClassName).constData());
        // Each click hits the same point, on top of the views placed before. With an insert armed,
        // the click must still place a new view and not select the one beneath.
        QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(*band, {10, 60}));
        ASSERT_EQ(band->ChildCount(), before + 1) << kind.ClassName;
        EXPECT_EQ(band->Child(before)->ClassName(), QLatin1String(kind.ClassName));
        EXPECT_TRUE(band->Child(before)->IsView()) << kind.ClassName;
    }
}

TEST_F(DesignerTest, PictureFromAFileKeepsTheImage)
{
    // A size with unequal sides shows up width and height being swapped, and PNG is lossless, so
    // the red can be compared exactly.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = Dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(image.save(file));
    // The file dialog opens when the action is triggered, before the click that places the view,
    // so its answer has to be ready by now.
    AnswerFileDialog(file);
    Trigger("actInsert_TfrxPictureView");
    auto* band = Doc().FindObject(u"MasterData1");
    QTest::mouseClick(Surface(), Qt::LeftButton, {}, At(*band, {10, 10}));
    ASSERT_EQ(band->ChildCount(), 2);
    const QImage picture = PictureOf(*band->Child(1));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(8, 4));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::red));
}

TEST_F(DesignerTest, PagesAreAddedReorderedDeletedAndUndone)
{
    // Reads the names afresh at each call, in page order, so one comparison covers both which
    // pages exist and how they are sorted.
    auto pages = [this] {
        QStringList names;
        for (auto* p : Window->Context().DesignPages())
            names << p->Name();
        return names;
    };
    Trigger("actNewPage");
    EXPECT_EQ(pages(), (QStringList{"Page1", "Page2"}));
    EXPECT_EQ(Window->PageTabs()->count(), 2);
    // The new page becomes the current one. The move and the delete below act on it without
    // selecting it again.
    EXPECT_EQ(Window->Context().CurrentPage()->Name(), QStringLiteral("Page2"));
    const auto* page2 = Window->Context().CurrentPage();
    EXPECT_EQ(page2->RealProperty(u"LeftMargin"), 10);
    EXPECT_EQ(page2->IntProperty(u"PaperSize"), 9);
    EXPECT_EQ(page2->RealProperty(u"PaperHeight"), 297);
    Trigger("actPageLeft");
    EXPECT_EQ(pages(), (QStringList{"Page2", "Page1"}));
    // Moving a page changes its place and not the selection: the current page is followed as an
    // object, not by index.
    EXPECT_EQ(Window->Context().CurrentPage()->Name(), QStringLiteral("Page2"));
    Trigger("actDeletePage");
    EXPECT_EQ(pages(), QStringList{"Page1"});
    EXPECT_FALSE(Window->Action(QStringLiteral("actDeletePage"))->isEnabled()) << "the last page stays";
    // The first undo restores Page2, the second its place after Page1. Adding the page is a third
    // step and stays done.
    Trigger("actUndo");
    Trigger("actUndo");
    EXPECT_EQ(pages(), (QStringList{"Page1", "Page2"}));
    // The data page is never a design page.
    EXPECT_EQ(Doc().Root().Child(1)->ClassName(), QStringLiteral("TfrxDataPage"));
}

TEST_F(DesignerTest, DeletingABandTakesItsViewsAndUndoBringsThemBack)
{
    auto* band = Doc().FindObject(u"MasterData1");
    Window->Context().SelectOne(band);
    Trigger("actDelete");
    EXPECT_EQ(Doc().FindObject(u"Fancy1"), nullptr);
    // A selection that still held the deleted band would point to an object no longer in the
    // report.
    EXPECT_TRUE(Window->Context().Selection().empty());
    Trigger("actUndo");
    ASSERT_NE(Doc().FindObject(u"Fancy1"), nullptr);
    // band is the pointer taken before the delete, so undo has to put back the very same object
    // and not a copy.
    EXPECT_EQ(Doc().FindObject(u"Fancy1")->Parent(), band);
    // The object tree has to follow the undo as well and list the restored view again.
    EXPECT_NE(Window->ObjectTree()->ItemOf(Doc().FindObject(u"Fancy1")), nullptr);
}

TEST_F(DesignerTest, VariablesAndOptionsAreEditedAsOneStep)
{
    // Runs while Trigger is still blocked in the dialog, so it must close the dialog itself, here
    // with accept().
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TReportOptionsDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->NameEdit()->setText(QStringLiteral("Cartelle"));
        auto* table = dialog->Variables();
        // A new row has no items yet, so both cells are created here. The table takes ownership of
        // them.
        table->insertRow(0);
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Autore")));
        // The inner quotes belong to the value and must be stored with it.
        table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("'Kestrilo'")));
        dialog->accept();
    });
    Trigger("actOptions");
    EXPECT_EQ(Report.ReportOptions.Name, QStringLiteral("Cartelle"));
    ASSERT_EQ(Doc().Variables().size(), 1);
    EXPECT_EQ(Doc().Variables().front().Value, QStringLiteral("'Kestrilo'"));
    // Writing the options back must not drop a root property the dialog does not know.
    EXPECT_EQ(Doc().Root().Property(u"FutureOption"), QStringLiteral("42"));
    Trigger("actUndo");
    // One undo clears both the name and the variable, so accepting the dialog made a single step.
    EXPECT_TRUE(Report.ReportOptions.Name.isEmpty());
    EXPECT_TRUE(Doc().Variables().isEmpty());
}

TEST_F(DesignerTest, NewReportTakesTheDefaultsAndAsksForAName)
{
    TDesignerSettings settings;
    settings.DefaultOrientation = TPageOrientation::poLandscape;
    settings.DefaultLeftMargin = 5;
    SetCurrentDesignerSettings(settings);
    const bool made = Window->NewReport();
    // The settings are shared by the whole program. They are put back before the first ASSERT,
    // which could leave the test and pass them on to later ones.
    SetCurrentDesignerSettings(TDesignerSettings{});
    ASSERT_TRUE(made);
    ASSERT_EQ(Window->Context().DesignPages().size(), 1u);
    const auto* page = Window->Context().CurrentPage();
    EXPECT_EQ(page->Property(u"Orientation"), QStringLiteral("poLandscape"));
    // In landscape the paper width is the longer side, so a new page has to have it set to suit
    // its orientation.
    EXPECT_EQ(page->RealProperty(u"PaperWidth"), 297);
    EXPECT_EQ(page->RealProperty(u"LeftMargin"), 5);
    EXPECT_EQ(Doc().ScriptLanguage(), QStringLiteral("PascalScript"));
    EXPECT_EQ(Doc().Datasets().size(), 1) << "the program's datasets stay at hand";
    EXPECT_TRUE(Window->SaveName().isEmpty());
    // Saving a new report never writes over the file it replaced.
    const QString name = Dir.filePath(QStringLiteral("vuoto"));
    AnswerFileDialog(name);
    // The save name is empty, so Save has to ask for one, and it adds the missing extension as
    // Save As does.
    EXPECT_TRUE(Window->Save());
    EXPECT_TRUE(QFileInfo::exists(name + QStringLiteral(".fr3")));
}

TEST_F(DesignerTest, OpenReadsAFileAndABadFileLeavesTheReportAlone)
{
    const QString bad = Dir.filePath(QStringLiteral("rotto.fr3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The tag is never closed, so the text cannot be parsed as a report.
    f.write("<TfrxReport><nope");
    f.close();
    AnswerFileDialog(bad);
    EXPECT_FALSE(Window->OpenReport());
    ASSERT_EQ(Errors.size(), 1);
    // Fancy1 comes from the report loaded before. Finding it shows that the failed read did not
    // clear or replace the document.
    EXPECT_NE(Doc().FindObject(u"Fancy1"), nullptr);

    AnswerFileDialog(Dir.filePath(QStringLiteral("small.fr3")));
    EXPECT_TRUE(Window->OpenReport());
    EXPECT_EQ(Window->SaveName(), Dir.filePath(QStringLiteral("small.fr3")));
    EXPECT_TRUE(Report.FileName.isEmpty()) << "only saving names the report's file";
}

TEST_F(DesignerTest, WindowPlaceAndGridAreRememberedPerUser)
{
    // Values that differ from the state at start, so that finding them later shows they were
    // really stored.
    Window->resize(900, 700);
    Window->Action(QStringLiteral("actShowGrid"))->setChecked(false);
    // The settings are read from the registry only after this, since closing is what writes them.
    Window->close();
    TRegistry reg;
    // With false the key is not created when it is absent, so the assertion fails if closing
    // stored nothing.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Fast Reports\\Designer"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Width")), 900);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ShowGrid")), 0);
    Window.reset();
    // A new window has to read the stored values by itself. Both the action and the surface are
    // checked, so that button and drawing agree.
    OpenWindow();
    EXPECT_FALSE(Window->Action(QStringLiteral("actShowGrid"))->isChecked());
    EXPECT_FALSE(Surface()->ShowGrid());
}

TEST_F(DesignerTest, RunDesignerModalReturnsWhenClosedAndTellsWhetherItSaved)
{
    // The fixture's own window is dropped first, so the report is open in just the designer that
    // RunDesigner makes.
    Window.reset();
    WhenModal([](QWidget* w) { w->close(); });
    EXPECT_FALSE(RunDesigner(Report, true, nullptr));

    const QString name = Dir.filePath(QStringLiteral("dal-designer.fr3"));
    // RunDesigner blocks until its window closes, so the whole session happens in this callback:
    // save under a name, then close.
    WhenModal([name](QWidget* w) {
        auto* window = qobject_cast<TDesignerWindow*>(w);
        ASSERT_NE(window, nullptr);
        // Set up inside the callback, because the file dialog opens on top of a designer that is
        // itself modal.
        AnswerFileDialog(name);
        window->Action(QStringLiteral("actSaveAs"))->trigger();
        window->close();
    });
    EXPECT_TRUE(RunDesigner(Report, true, nullptr));
    EXPECT_EQ(Report.FileName, name);
}
