// File operations of the designer window, its settings and the close question.

#include "DesignerWindow.h"

#include "Designer.h"
#include "DesignerTexts.h"
#include "DesignSurface.h"
#include "Exception.h"
#include "Fr3Format.h"
#include "ObjectFactory.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>

namespace {

// Built anew for each dialog, so it follows the extension in the current settings.
QString TemplateFilter()
{
    return DText("dsTemplateFilter").arg(CurrentDesignerSettings().TemplatesExt);
}

} // namespace

// True means the caller may go on and close or replace the content. "Yes" counts as true only if
// the save succeeds, so a cancelled file dialog or a failed write also stops the caller and no
// change is lost.
bool TDesignerWindow::AskToSave()
{
    if (!Modified())
        return true;
    QMessageBox box(QMessageBox::Question, DText("dsTitle"), DText("dsSaveQuestion"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("saveQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes: return Save();
    case QMessageBox::No: return true;
    // Cancel ends here, and so does Escape or closing the box, because QMessageBox treats its
    // Cancel button as the escape button.
    default: return false;
    }
}

void TDesignerWindow::closeEvent(QCloseEvent* event)
{
    // Unsaved changes stay in the report, which the designer edits in place.
    if (!AskToSave()) {
        event->ignore();
        return;
    }
    // Comes after the question, so a cancelled close writes no settings. Closed is emitted last,
    // when the settings are stored and the event is accepted.
    SaveSettings();
    event->accept();
    emit Closed();
}

// Writes to the known file, or asks for one when there is none yet. The false for a restricted or
// cancelled save travels up through AskToSave and stops a close, New or Open.
bool TDesignerWindow::Save()
{
    if (CurrentDesignerSettings().Restricted(TDesignerRestriction::drDontSaveReport))
        return false;
    if (FSaveName.isEmpty())
        return SaveAs();
    return SaveTo(FSaveName);
}

bool TDesignerWindow::SaveAs()
{
    const auto& settings = CurrentDesignerSettings();
    if (settings.Restricted(TDesignerRestriction::drDontSaveReport))
        return false;
    QFileDialog dialog(this, DText("dsSaveDialog"), FLastFolder, TemplateFilter());
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(settings.TemplatesExt);
    if (!FSaveName.isEmpty()) {
        // The folder of the current file takes precedence over FLastFolder, and its name is filled
        // in, so accepting the dialog unchanged saves over the same file.
        dialog.setDirectory(QFileInfo(FSaveName).absolutePath());
        dialog.selectFile(QFileInfo(FSaveName).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    QString name = dialog.selectedFiles().front();
    // A name that still has no suffix gets one here: with the extension "fr3", "Invoice" becomes
    // "Invoice.fr3", while "Invoice.old" stays as typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + settings.TemplatesExt;
    return SaveTo(name);
}

// The only place that writes the report file. Names, folder, FSaved and the clean mark change only
// after SaveToFile has returned, so a failed write shows its message and leaves the window's state
// as it was.
bool TDesignerWindow::SaveTo(const QString& fileName)
{
    try {
        FReport.SaveToFile(fileName);
    } catch (const Exception& e) {
        ShowDesignerError(this, e.Message());
        return false;
    }
    // Saved over the file it names: the name stays as the program gave it,
    // so that the program sees the same file and does not load it again.
    const QString saved = QFileInfo(fileName).absoluteFilePath();
    // Both sides are compared as absolute paths: if FileName is "a.fr3" and the target is that
    // same file with its full path, they are equal and FileName stays "a.fr3". Another target
    // replaces it with the absolute path.
    if (FReport.FileName.isEmpty() || QFileInfo(FReport.FileName).absoluteFilePath() != saved)
        FReport.FileName = saved;
    FSaveName = FReport.FileName;
    FLastFolder = QFileInfo(fileName).absolutePath();
    FSaved = true;
    // Marks this point of the undo stack as the saved one. UpdateTitle asks Modified() for the
    // asterisk, so the mark has to be set before it.
    FContext.Undo().setClean();
    UpdateTitle();
    return true;
}

// The order matters: the selection holds plain pointers into the old content and the undo stack
// holds edits made to it, so both are emptied before that content goes. ContentReplaced comes
// last, when listeners can already read the new objects.
void TDesignerWindow::ReplaceContent(TReportDocument& loaded)
{
    FContext.Select({});
    FContext.Undo().clear();
    FReport.Internals().ReplaceContent(loaded);
    FContext.ContentReplaced();
}

bool TDesignerWindow::NewReport()
{
    // The restriction is tested first, so a forbidden New returns without asking the save
    // question.
    if (CurrentDesignerSettings().Restricted(TDesignerRestriction::drDontCreateReport) || !AskToSave())
        return false;
    // Built aside in a local document; the report itself is not touched before ReplaceContent.
    TReportDocument fresh;
    InitNewReport(fresh, CurrentDesignerSettings());
    // The program's datasets stay at hand for the new report.
    fresh.SetDatasets(FContext.Document().Datasets());
    ReplaceContent(fresh);
    // The new report has no file, so without this the next Save would write over the previous one.
    FSaveName.clear();
    UpdateTitle();
    return true;
}

bool TDesignerWindow::OpenReport()
{
    if (CurrentDesignerSettings().Restricted(TDesignerRestriction::drDontLoadReport) || !AskToSave())
        return false;
    QFileDialog dialog(this, DText("dsOpenDialog"), FLastFolder, TemplateFilter());
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString name = dialog.selectedFiles().front();
    // Read first: a file that cannot be read leaves the report as it was.
    TReportDocument loaded;
    try {
        TFr3Reader::ReadFile(name, loaded);
    } catch (const Exception& e) {
        ShowDesignerError(this, e.Message());
        return false;
    }
    ReplaceContent(loaded);
    // Kept absolute, so a later Save reaches the same file even if the working directory has
    // changed.
    FSaveName = QFileInfo(name).absoluteFilePath();
    FLastFolder = QFileInfo(name).absolutePath();
    UpdateTitle();
    return true;
}

void TDesignerWindow::Preview()
{
    if (CurrentDesignerSettings().Restricted(TDesignerRestriction::drDontPreviewReport))
        return;
    try {
        // Preparation stops here only if it failed and also left messages, which are shown one per
        // line. A false result with an empty error list still goes on to the preview.
        if (!FReport.PrepareReport(true) && !FReport.Errors().isEmpty()) {
            ShowDesignerError(this, FReport.Errors().join(QLatin1Char('\n')));
            return;
        }
        FReport.ShowPreparedReport();
    } catch (const Exception& e) {
        ShowDesignerError(this, e.Message());
    }
}

// For "/r/Invoice.fr3" with unsaved edits the title is the dsTitle text followed by " -
// Invoice.fr3*". Without a file the report's own name is used, and if that is empty too, the dash
// is left out.
void TDesignerWindow::UpdateTitle()
{
    QString name = FSaveName.isEmpty() ? FReport.ReportOptions.Name : QFileInfo(FSaveName).fileName();
    QString title = DText("dsTitle");
    if (!name.isEmpty())
        title += QStringLiteral(" - ") + name;
    if (Modified())
        title += QLatin1Char('*');
    setWindowTitle(title);
}

// The store, the actions and the surface must exist before this runs, since all three are used
// without a null test.
void TDesignerWindow::LoadSettings()
{
    FLastFolder = FStore->ReadString(QStringLiteral("LastFolder"), QString());
    const int w = FStore->ReadInteger(QStringLiteral("Width"), 1200);
    const int h = FStore->ReadInteger(QStringLiteral("Height"), 820);
    // Stored sizes have a lower limit: 120 by 900 becomes 400 by 900, so the window cannot open
    // too small to use.
    resize(std::max(400, w), std::max(300, h));
    // The default -1 marks a position that was never stored; move is then skipped and the window
    // system chooses the place.
    const int x = FStore->ReadInteger(QStringLiteral("Left"), -1);
    const int y = FStore->ReadInteger(QStringLiteral("Top"), -1);
    if (x >= 0 && y >= 0)
        move(x, y);
    if (FStore->ReadInteger(QStringLiteral("Maximized"), 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
    const bool grid = FStore->ReadInteger(QStringLiteral("ShowGrid"), 1) != 0;
    const bool snap = FStore->ReadInteger(QStringLiteral("SnapToGrid"), 1) != 0;
    // The action and the surface each keep their own state, so both are set from the same value to
    // make the check mark match what the surface does.
    FActions.value(QStringLiteral("actShowGrid"))->setChecked(grid);
    FActions.value(QStringLiteral("actSnapToGrid"))->setChecked(snap);
    FSurface->SetShowGrid(grid);
    FSurface->SetSnapToGrid(snap);
    // Hundredths of a millimetre, so the store holds an integer.
    FSurface->SetGridSize(FStore->ReadInteger(QStringLiteral("GridSize"), 250) / 100.0 * fr1mm);
}

void TDesignerWindow::SaveSettings()
{
    FStore->WriteString(QStringLiteral("LastFolder"), FLastFolder);
    const bool maximized = isMaximized();
    FStore->WriteInteger(QStringLiteral("Maximized"), maximized ? 1 : 0);
    // A maximized window fills the screen, so its geometry is not written; the values stored
    // earlier for the normal window remain for the next start.
    if (!maximized) {
        FStore->WriteInteger(QStringLiteral("Left"), x());
        FStore->WriteInteger(QStringLiteral("Top"), y());
        FStore->WriteInteger(QStringLiteral("Width"), width());
        FStore->WriteInteger(QStringLiteral("Height"), height());
    }
    FStore->WriteInteger(QStringLiteral("ShowGrid"), FSurface->ShowGrid() ? 1 : 0);
    FStore->WriteInteger(QStringLiteral("SnapToGrid"), FSurface->SnapToGrid() ? 1 : 0);
    // The reverse of the conversion in LoadSettings: a grid of 2.5 mm gives 2.5 * 100 + 0.5 =
    // 250.5, cut to 250. The added half rounds to nearest, so a division that lands just below a
    // whole number does not lose a step.
    FStore->WriteInteger(QStringLiteral("GridSize"), int(FSurface->GridSize() / fr1mm * 100 + 0.5));
}
