#pragma once
// The PDF export filter: its settings, and the export of prepared pages
// through the same renderer as the screen.

#include <QFlags>
#include <QString>

#include <functional>
#include <vector>

class QIODevice;
class QWidget;
class TPreparedReport;

class TPdfExport {
public:
    enum TPdfProtectionFlag { ePrint = 1, eModify = 2, eCopy = 4, eAnnot = 8 };
    Q_DECLARE_FLAGS(TPdfProtectionFlags, TPdfProtectionFlag)

    bool UseFileCache = true;     // stream pages into a temporary file, renamed at the end
    bool ShowProgress = true;     // a cancellable progress window
    bool OverwritePrompt = false; // ask before replacing an existing file
    bool DataOnly = false;        // leave out page headers, footers and overlays
    bool PrintOptimized = false;
    bool Outline = false;
    bool Background = false;      // the pages' own background colours
    bool HTMLTags = true;         // render simple HTML in memos that allow it
    int Quality = 95;
    bool Transparency = false;
    QString Author;
    QString Subject;
    QString Title;                // empty: the report's name
    QString Creator = QStringLiteral("Stampa Quarnel");
    TPdfProtectionFlags ProtectionFlags = TPdfProtectionFlags(ePrint | eModify | eCopy | eAnnot);
    QString OwnerPassword;
    QString UserPassword;
    bool HideToolbar = false;
    bool HideMenubar = false;
    bool HideWindowUI = false;
    bool FitWindow = false;
    bool CenterWindow = false;
    bool PrintScaling = false;
    bool PdfA = false;
    bool ShowDialog = true;       // the options dialog, then the save dialog
    QString FileName;             // the file to write; asked for when empty or ShowDialog
    QString PageNumbers;          // e.g. "1,3,5-12"; empty: every page
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TPdfExport::TPdfProtectionFlags)

// Runs the filter on the pages: options dialog and save dialog (when
// ShowDialog), progress window, export. Answers true when the file was
// written, false when the user cancelled or the export failed; failures are
// reported in a message box. A failed or cancelled export leaves no file.
// FileName holds the written file afterwards.
bool ExportPdf(const TPreparedReport& report, TPdfExport& settings, const QString& reportName,
               QWidget* parent = nullptr);

// Writes the chosen pages (0-based) as PDF to an open device, without any
// window. `progress` is called after every page and cancels by answering
// false. Answers false when cancelled; raises EStreamError when the device
// refuses the data.
bool WritePdf(const TPreparedReport& report, const std::vector<int>& pages, const TPdfExport& settings,
              const QString& title, QIODevice& out, const std::function<bool(int done, int total)>& progress = {});
