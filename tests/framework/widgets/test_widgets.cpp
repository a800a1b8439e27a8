/*
 * Drives the edit, button and dialog classes with simulated keys and clicks, without a user. Text
 * typed into an editor stays pending until it is accepted, and many checks compare the state
 * before and after that moment. The fixture replaces the application's message box with a hook
 * that collects the texts in Shown, so an error message does not block the run. main creates the
 * application object before any test builds a widget.
 */
#include "Application.h"
#include "ButtonEdit.h"
#include "Dialogs.h"
#include "SpinEdit.h"
#include "StdCtrls.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Kept outside the fixture so that the hook can reach it without capturing anything. SetUp empties
// it, since it outlives a test.
QStringList Shown;

struct Widgets : ::testing::Test {
    void SetUp() override {
        Shown.clear();
        TApplication::MessageHook = [](const QString&, const QString& message) { Shown << message; };
    }
    void TearDown() override { TApplication::MessageHook = nullptr; }
};

// Replaces the text through key events, so the editor's own key handling and validators apply. It
// does not press Return, so the new text is still pending afterwards.
void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_F(Widgets, SpinEditAlwaysAnswersANumberOfAtLeastItsMinimum) {
    TSpinEdit spin;
    spin.setMinValue(1);
    spin.show();
    struct Case {
        const char* typed;
        qlonglong value;
    } cases[] = {
        {"5", 5},
        {"0", 1},
        {"-3", 1},
        {"", 1},                  // not a number: the last accepted value
        {"5000000000", 5000000000}, // beyond 32 bits, still represented
    };
    // The rows run on the same widget, so the empty text depends on what the rows before it left
    // behind.
    for (const Case& c : cases) {
        TypeInto(spin.findChild<QLineEdit*>(), QString::fromLatin1(c.typed));
        EXPECT_EQ(spin.Value().toLongLong(), c.value) << c.typed;
    }
    TypeInto(spin.findChild<QLineEdit*>(), QStringLiteral("12"));
    // Return accepts 12. Clearing the text afterwards falls back to 12 and not to the minimum of
    // 1.
    QTest::keyClick(spin.findChild<QLineEdit*>(), Qt::Key_Return);
    TypeInto(spin.findChild<QLineEdit*>(), QString());
    EXPECT_EQ(spin.Value().toLongLong(), 12);
    // Letters are not taken.
    TypeInto(spin.findChild<QLineEdit*>(), QStringLiteral("4x"));
    EXPECT_EQ(spin.findChild<QLineEdit*>()->text(), QStringLiteral("4"));
}

TEST_F(Widgets, SpinEditStepsDownNoFurtherThanTheMinimumAndSetValueClamps) {
    TSpinEdit spin;
    spin.setMinValue(1);
    spin.SetValue(Variant(2));
    // 2 - 5 would be -3, so the value stops at the minimum of 1.
    spin.stepBy(-5);
    EXPECT_EQ(spin.Value().toLongLong(), 1);
    // The step starts from the clamped value: 1 + 3 = 4. Had -3 been kept inside, the result would
    // be 1.
    spin.stepBy(3);
    EXPECT_EQ(spin.Value().toLongLong(), 4);
    spin.SetValue(Variant(-7));
    EXPECT_EQ(spin.Value().toLongLong(), 1);
    // A Variant without a value is an error and is not replaced by the minimum.
    EXPECT_THROW(spin.SetValue(Variant()), EConvertError);
}

// A button edit with handlers that record its signals. Text equal to refuse is rejected with an
// error message; other text is accepted.
struct ButtonEditProbe {
    TButtonEdit edit;
    QStringList validated;
    int changes = 0;
    QList<int> clicks;
    QString refuse = QStringLiteral("male");

    ButtonEditProbe() {
        edit.setButtons({QString(), QStringLiteral("edit"), QStringLiteral("def")});
        // Set before the handlers are connected, so the starting value is not counted as a change.
        edit.SetText(QStringLiteral("[default]"));
        QObject::connect(&edit, &TButtonEdit::OnValidate,
                         [this](QObject*, QVariant& value, QString& errorText, bool& error) {
                             validated << value.toString();
                             if (value.toString() == refuse) {
                                 error = true;
                                 errorText = QStringLiteral("Il file male non esiste!");
                             }
                         });
        QObject::connect(&edit, &TButtonEdit::OnEditValueChanged, [this](QObject*) { ++changes; });
        QObject::connect(&edit, &TButtonEdit::OnButtonClick, [this](QObject*, int i) { clicks << i; });
        // The window is shown and activated because the tests check focus and send keys.
        edit.show();
        edit.activateWindow();
        (void)QTest::qWaitForWindowActive(&edit);
    }
};

TEST_F(Widgets, ButtonEditValidatesTypedTextBeforeAcceptingIt) {
    ButtonEditProbe p;
    TypeInto(p.edit.LineEdit(), QStringLiteral("buono"));
    EXPECT_EQ(p.changes, 0); // typing alone changes no value
    QTest::keyClick(p.edit.LineEdit(), Qt::Key_Return);
    EXPECT_EQ(p.validated, QStringList{QStringLiteral("buono")});
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(p.edit.EditValue().toString(), QStringLiteral("buono"));

    TypeInto(p.edit.LineEdit(), QStringLiteral("male"));
    QTest::keyClick(p.edit.LineEdit(), Qt::Key_Return);
    // After the refusal the message has been shown once, the last accepted text is back and the
    // focus stays in the editor for another try.
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Il file male non esiste!")});
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(p.edit.Text(), QStringLiteral("buono"));
    EXPECT_TRUE(p.edit.LineEdit()->hasFocus());
}

TEST_F(Widgets, ButtonEditFiresValueChangedOnlyForARealChange) {
    ButtonEditProbe p;
    // The same text as before is no change, so the counter stays at 0.
    p.edit.SetText(QStringLiteral("[default]"));
    EXPECT_EQ(p.changes, 0);
    p.edit.SetEditValue(Variant(QStringLiteral("altro")));
    EXPECT_EQ(p.changes, 1);
    p.edit.SetText(QStringLiteral("altro"));
    EXPECT_EQ(p.changes, 1);
    EXPECT_TRUE(p.validated.isEmpty()); // values set from code are not validated
}

TEST_F(Widgets, ValidateEditRaisesTheErrorTextOrAcceptsAPendingValidText) {
    ButtonEditProbe p;
    // Setting the text on the inner line edit leaves it pending, as typing would, while SetText on
    // the button edit takes it over at once.
    p.edit.LineEdit()->setText(QStringLiteral("male"));
    try {
        // Called from code, validation throws the error text instead of showing it in a message.
        p.edit.ValidateEdit(true);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Il file male non esiste!"));
    }
    EXPECT_EQ(p.changes, 0);
    p.edit.LineEdit()->setText(QStringLiteral("buono"));
    p.edit.ValidateEdit(true);
    EXPECT_EQ(p.changes, 1);
    p.edit.ValidateEdit(true); // validates also an unchanged text
    // Three calls, three validations: male, then buono twice. The second buono is checked again
    // but does not count as a change.
    EXPECT_EQ(p.validated.size(), 3);
}

TEST_F(Widgets, ButtonEditButtonsReportTheirIndexAndTakeNoFocus) {
    ButtonEditProbe p;
    ASSERT_EQ(p.edit.ButtonCount(), 3);
    // A button with an empty caption becomes the ellipsis kind.
    EXPECT_EQ(p.edit.ButtonKind(0), TButtonEdit::TButtonKind::Ellipsis);
    EXPECT_EQ(p.edit.Button(1)->text(), QStringLiteral("edit"));
    // The clicks are out of order, so a handler that merely counted them would not give the
    // expected indexes.
    for (int i : {2, 0, 1})
        QTest::mouseClick(p.edit.Button(i), Qt::LeftButton);
    EXPECT_EQ(p.clicks, (QList<int>{2, 0, 1}));
    EXPECT_EQ(p.edit.Button(0)->focusPolicy(), Qt::NoFocus);
}

TEST_F(Widgets, RadioButtonFiresOnClickWhenItBecomesSelected) {
    QWidget parent;
    // The shared parent puts both buttons in one group, so selecting one clears the other.
    TRadioButton a(&parent), b(&parent);
    int clicksA = 0, clicksB = 0;
    QObject::connect(&a, &TRadioButton::OnClick, [&](QObject*) { ++clicksA; });
    QObject::connect(&b, &TRadioButton::OnClick, [&](QObject*) { ++clicksB; });
    a.setChecked(true);
    parent.show();
    QTest::mouseClick(&a, Qt::LeftButton); // already selected
    QTest::mouseClick(&b, Qt::LeftButton);
    // The single event of a comes from setChecked. Clicking it while selected adds none, and
    // neither does losing the selection to b.
    EXPECT_EQ(clicksA, 1);
    EXPECT_EQ(clicksB, 1);
    EXPECT_FALSE(a.isChecked());
}

TEST_F(Widgets, OpenDialogTranslatesTheFilterAndReturnsTheChosenFile) {
    TOpenDialog dialog;
    // The filter pairs a description with a pattern, split by a bar. Only the description is
    // shown, as it already names the pattern.
    dialog.Filter = QStringLiteral("Fast Report files (*.fr3)|*.fr3");
    dialog.Options = TOpenDialog::ofFileMustExist | TOpenDialog::ofPathMustExist;
    EXPECT_EQ(dialog.NameFilters(), QStringList{QStringLiteral("Fast Report files (*.fr3)")});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.fr3"));
    // The options demand an existing file, so an empty one is created.
    QFile(path).open(QIODevice::WriteOnly);
    // Execute blocks in an event loop of its own. The timer is started first and fires inside that
    // loop, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(dir.path());
        fd->selectFile(path);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, path);

    // Closing the dialog without a choice counts as cancelling.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(dialog.Execute());
}

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept; otherwise no display is needed. This must come
    // before the application object, which reads the variable when it is constructed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
