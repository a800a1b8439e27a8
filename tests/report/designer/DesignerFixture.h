#pragma once
// A designer window on a small template, with a private settings store and
// helpers that answer modal dialogs the way a user would.

#include "DataTree.h"
#include "DesignSurface.h"
#include "Designer.h"
#include "DesignerWindow.h"
#include "Fr3Format.h"
#include "ObjectTree.h"
#include "PropertyInspector.h"
#include "Registry.h"
#include "Report.h"
#include "ReportImpl.h"
#include "ScriptEditor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Bands and a memo as templates hold them, plus an object and a property the
// designer does not know, which a save must keep.
inline const char SmallTemplate[] = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<TfrxReport Version="5.6.8" DotMatrixReport="False" IniFile="\Software\Fast Reports" ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;&#13;&#10;end." FutureOption="42">
  <Datasets>
    <item DataSet="dataset" DataSetName="dataset"/>
  </Datasets>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxPageHeader Name="PageHeader1" Height="30" Left="0" Top="20" Width="718.1107">
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="200" Height="20" Text="Intestazione"/>
    </TfrxPageHeader>
    <TfrxMasterData Name="MasterData1" Height="120" Left="0" Top="100" Width="718.1107" DataSet="dataset" DataSetName="dataset" RowCount="0">
      <TfrxFancyView Name="Fancy1" Left="400" Top="10" Width="50" Height="50" Sparkle="7"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

// Calls `answer` with the next modal widget as soon as it shows.
inline void WhenModal(std::function<void(QWidget*)> answer, int triesLeft = 200)
{
    QTimer::singleShot(10, [answer = std::move(answer), triesLeft]() mutable {
        if (auto* modal = QApplication::activeModalWidget()) {
            answer(modal);
            return;
        }
        if (triesLeft > 0)
            WhenModal(std::move(answer), triesLeft - 1);
    });
}

// Types a file name into the save or open dialog and accepts it.
inline void AnswerFileDialog(const QString& fileName)
{
    WhenModal([fileName](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            ADD_FAILURE() << "not a file dialog: " << w->metaObject()->className();
            w->close();
            return;
        }
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, fileName);
        // Typing a path makes the dialog's completer select each folder on the way
        // in its list; pick the typed file itself before accepting.
        dialog->selectFile(fileName);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Presses a button of the save question; `asked` records that it came.
inline void AnswerQuestion(QMessageBox::StandardButton button, bool* asked, QString* text = nullptr)
{
    WhenModal([button, asked, text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        *asked = true;
        if (text)
            *text = box->text();
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TRegistry::SetStoreFile(Dir.filePath(QStringLiteral("registry.reg")));
        DesignerErrorHook = [this](const QString& m) { Errors << m; };
        QFile f(Dir.filePath(QStringLiteral("small.fr3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(SmallTemplate);
        f.close();
        Report.LoadFromFile(f.fileName(), true);
        OpenWindow();
    }

    void TearDown() override
    {
        if (Window) {
            Window->Context().Undo().setClean(); // no question on the way out
            Window->close();
        }
        Window.reset();
        DesignerErrorHook = nullptr;
        TRegistry::SetStoreFile(QString());
    }

    void OpenWindow()
    {
        Window = std::make_unique<TDesignerWindow>(Report);
        Window->resize(1200, 850);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }

    TReportDocument& Doc() { return Report.Internals().Document; }
    TDesignSurface* Surface() { return Window->Surface(); }
    QPoint At(const TReportObject& object, QPointF offset) const
    {
        return Window->Surface()->ToWidget(Window->Surface()->PageRectOf(object).topLeft() + offset);
    }
    void Trigger(const char* action) { Window->Action(QString::fromLatin1(action))->trigger(); }
    int UndoCount() { return Window->Context().Undo().count(); }

    // Edits a value of the inspector as a user does: click the value, F2, type, Enter.
    void EditInInspector(const QString& key, const QString& value)
    {
        auto* inspector = Window->Inspector();
        QApplication::processEvents();
        auto* item = inspector->ItemFor(key);
        ASSERT_NE(item, nullptr) << key.toStdString();
        inspector->scrollToItem(item);
        QRect rect = inspector->visualItemRect(item);
        const QPoint cell(inspector->columnViewportPosition(1) + 10, rect.center().y());
        QTest::mouseClick(inspector->viewport(), Qt::LeftButton, {}, cell);
        QTest::keyClick(inspector->viewport(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        for (auto* e : inspector->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr) << "no editor for " << key.toStdString();
        editor->selectAll();
        QTest::keyClicks(editor, value);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }

    QTemporaryDir Dir;
    TReport Report;
    std::unique_ptr<TDesignerWindow> Window;
    QStringList Errors;
};
