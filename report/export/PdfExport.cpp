/*
 * Turns prepared pages into a PDF file, from the dialogs down to the last byte. ExportPdf settles
 * settings, file name and page list, then hands WritePdf either the save file or a memory buffer.
 * WritePdf paints the pages through a TTrackingDevice, which counts the bytes and keeps both ends
 * of the stream. Once the writer is finished, AppendUpdate reads those ends and adds its objects
 * behind them. That order matters, because the new offsets and the /Prev link refer to the
 * finished document. Failures while writing travel up as exceptions, which ExportPdf turns into a
 * message.
 */
#include "PdfExport.h"

#include "EngineMessages.h"
#include "EngineResources.h"
#include "Exception.h"
#include "PageRenderer.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QVBoxLayout>

namespace {

// Passes the PDF through to the real device, counting bytes and keeping the
// head and the tail: the Info dictionary and the viewer settings that
// QPdfWriter cannot write are appended afterwards as an incremental update.
class TTrackingDevice : public QIODevice {
public:
    // Opens itself at once, so it can go straight to QPdfWriter. Only a reference is held: the
    // target must already be open and must outlive this device. Counting starts at zero, so the
    // offsets fit the file only when the target is empty at the start.
    explicit TTrackingDevice(QIODevice& target) : FTarget(target) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    qint64 Written() const { return FWritten; }
    bool Failed() const { return FFailed; }
    QString TargetError() const { return FTarget.errorString(); }
    QByteArray Head, Tail;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // A short write counts as a failure, and the flag stays set. Nothing more is passed on
        // after it, so the target gets no data behind a gap and Written() covers complete writes
        // only.
        if (FFailed || FTarget.write(data, len) != len) {
            FFailed = true;
            return -1;
        }
        // keep is 32768 bytes. Head stops growing there, while Tail may reach 65536 before it is
        // cut back to its last 32768, which avoids shifting bytes at every small write: at 70000
        // bytes the first 37232 are dropped.
        constexpr qsizetype keep = 32 * 1024;
        if (Head.size() < keep)
            Head.append(data, std::min<qsizetype>(qsizetype(len), keep - Head.size()));
        Tail.append(data, qsizetype(len));
        if (Tail.size() > 2 * keep)
            Tail.remove(0, Tail.size() - keep);
        FWritten += len;
        return len;
    }

private:
    QIODevice& FTarget;
    qint64 FWritten = 0;
    bool FFailed = false;
};

// Builds a PDF hex string in UTF-16 with the FEFF byte order mark, so brackets, backslashes and
// accents need no escaping. Every UTF-16 unit gives four digits: "Aè" becomes <FEFF004100E8>, and
// an empty text gives <FEFF>.
QByteArray PdfText(const QString& text)
{
    QByteArray out("<FEFF");
    for (QChar c : text)
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return out + '>';
}

// An entry must be exactly 20 bytes, since readers compute its position: offset 1234 gives
// 0000001234, then the generation 00000, the letter n, a space and the newline. The space before
// the newline is part of the length.
QByteArray XrefEntry(qint64 offset)
{
    return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
}

// Has to name each flag that AppendUpdate turns into a viewer preference. One left out here would
// have no effect when set on its own.
bool WantsViewerSettings(const TPdfExport& s)
{
    return s.HideToolbar || s.HideMenubar || s.HideWindowUI || s.FitWindow || s.CenterWindow || s.PrintScaling;
}

// Appends a new Info dictionary (and, when asked for, a catalog with viewer
// preferences) after the document QPdfWriter wrote.
void AppendUpdate(TTrackingDevice& dev, const TPdfExport& s, const QString& title)
{
    const QByteArray tail = dev.Tail;
    // The last match is taken, because the same word may turn up earlier in the kept bytes. A
    // result of -1 is caught by the check below, together with missing entries; only /ID is
    // optional.
    const qsizetype trailerAt = tail.lastIndexOf("trailer");
    const QString trailer = QString::fromLatin1(tail.mid(trailerAt));
    const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(trailer);
    const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+)\\s+0\\s+R")).match(trailer);
    const auto start = QRegularExpression(QStringLiteral("startxref\\s+(\\d+)")).match(trailer);
    const auto id = QRegularExpression(QStringLiteral("/ID\\s*\\[[^\\]]*\\]")).match(trailer);
    if (trailerAt < 0 || !size.hasMatch() || !root.hasMatch() || !start.hasMatch())
        throw EStreamError(QStringLiteral("Il documento PDF prodotto non ha la struttura attesa."));
    // /Size is one above the highest object number, so it is also the first free one: with /Size
    // 42 the objects run from 0 to 41, Info becomes 42 and the new trailer says 43. The catalog
    // keeps its number, so its new copy replaces the old one.
    const int infoNo = size.captured(1).toInt();
    const int rootNo = root.captured(1).toInt();

    struct TObject {
        int Number;
        qint64 Offset;
    };
    std::vector<TObject> objects;
    // Appended pieces go through dev and not to the target directly, because the next offset is
    // taken from dev.Written().
    auto put = [&](const QByteArray& bytes) {
        if (dev.write(bytes) != bytes.size())
            throw EStreamError(dev.TargetError());
    };

    if (WantsViewerSettings(s)) {
        // The leading newline keeps object 1 from matching inside "11 0 obj". The head is tried
        // first, then the tail; if neither holds the catalog, the exception below ends the export.
        const QByteArray marker = "\n" + QByteArray::number(rootNo) + " 0 obj";
        const QByteArray& source = dev.Head.contains(marker) ? dev.Head : dev.Tail;
        // A miss passes -1 down the chain, so the single test on close covers them all. Searching
        // backwards from endobj finds the outer dictionary's closing brackets, even when it
        // contains nested dictionaries.
        const qsizetype at = source.indexOf(marker);
        const qsizetype open = at < 0 ? -1 : source.indexOf("<<", at);
        const qsizetype end = open < 0 ? -1 : source.indexOf("endobj", open);
        const qsizetype close = end < 0 ? -1 : source.lastIndexOf(">>", end);
        if (close <= open)
            throw EStreamError(QStringLiteral("Il catalogo del documento PDF non è stato trovato."));
        QByteArray prefs = "/ViewerPreferences <<";
        if (s.HideToolbar) prefs += " /HideToolbar true";
        if (s.HideMenubar) prefs += " /HideMenubar true";
        if (s.HideWindowUI) prefs += " /HideWindowUI true";
        if (s.FitWindow) prefs += " /FitWindow true";
        if (s.CenterWindow) prefs += " /CenterWindow true";
        // The flag writes /None, which asks the viewer not to scale pages when printing.
        if (s.PrintScaling) prefs += " /PrintScaling /None";
        prefs += " >>\n";
        // The offset is noted before put moves the counter, and is one further on because the
        // piece begins with a newline: after 5000 bytes the object starts at 5001.
        objects.push_back({rootNo, dev.Written() + 1});
        // Copies the old catalog without its closing brackets, adds the preferences and closes it
        // again, so existing entries such as the page tree survive. source may be dev.Tail, which
        // put changes, but the argument is built before the call.
        put("\n" + QByteArray::number(rootNo) + " 0 obj\n" + source.mid(open, close - open) + prefs + ">>\nendobj\n");
    }

    QByteArray info = "<<\n/Title " + PdfText(title) + "\n";
    if (!s.Author.isEmpty())
        info += "/Author " + PdfText(s.Author) + "\n";
    if (!s.Subject.isEmpty())
        info += "/Subject " + PdfText(s.Subject) + "\n";
    // The time is taken in UTC, which is what the closing Z declares. Unlike author and subject,
    // these entries and the title are written even when empty.
    info += "/Creator " + PdfText(s.Creator) + "\n/Producer " + PdfText(QStringLiteral("Qt " QT_VERSION_STR))
          + "\n/CreationDate (D:" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
          + "Z)\n>>\n";
    objects.push_back({infoNo, dev.Written() + 1});
    put("\n" + QByteArray::number(infoNo) + " 0 obj\n" + info + "endobj\n");

    // Taken before the table goes out, because startxref must point at the word xref itself.
    const qint64 xref = dev.Written();
    QByteArray table = "xref\n0 1\n0000000000 65535 f \n";
    // Each object gets a section of its own, such as "42 1", since the catalog's number and the
    // Info number need not be adjacent.
    for (const TObject& o : objects)
        table += QByteArray::number(o.Number) + " 1\n" + XrefEntry(o.Offset);
    // /Prev leads to the table of the original document, where readers find the objects that this
    // update does not replace.
    table += "trailer\n<<\n/Size " + QByteArray::number(infoNo + 1) + "\n/Root " + QByteArray::number(rootNo)
           + " 0 R\n/Info " + QByteArray::number(infoNo) + " 0 R\n/Prev " + start.captured(1).toLatin1() + "\n";
    if (id.hasMatch())
        table += id.captured(0).toLatin1() + "\n";
    table += ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    put(table);
}

// QPageSize is given upright and the orientation turns it: a sheet of 297 x 210 mm becomes 210 x
// 297 with Landscape. Without the swap it would come out upright. A square sheet counts as
// portrait.
QPageLayout LayoutOf(const TPreparedPage& page)
{
    const TPageSetup& s = page.Setup;
    const bool landscape = s.PaperWidth > s.PaperHeight;
    const QSizeF portrait = landscape ? QSizeF(s.PaperHeight, s.PaperWidth) : QSizeF(s.PaperWidth, s.PaperHeight);
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The filter's options: page range, what goes into the document, its
// information fields.
class TPdfOptionsDialog : public QDialog {
public:
    TPdfOptionsDialog(TPdfExport& settings, int pageCount, const QString& reportName, QWidget* parent)
        : QDialog(parent), FSettings(settings), FPageCount(pageCount)
    {
        setObjectName(QStringLiteral("PdfOptionsDialog"));
        setWindowTitle(Res("pdfTitle"));
        auto* layout = new QVBoxLayout(this);

        auto* range = new QGroupBox(Res("pdfPageRange"), this);
        auto* rangeLayout = new QFormLayout(range);
        FAll = new QRadioButton(Res("pdfAllPages"), range);
        FAll->setObjectName(QStringLiteral("rbAllPages"));
        FSome = new QRadioButton(Res("pdfPages"), range);
        FSome->setObjectName(QStringLiteral("rbPages"));
        FPages = new QLineEdit(settings.PageNumbers, range);
        FPages->setObjectName(QStringLiteral("edtPages"));
        (settings.PageNumbers.isEmpty() ? FAll : FSome)->setChecked(true);
        // Typing a range selects the Pages button, so the text is not ignored on OK. textEdited
        // reacts to the user's input only, not to text set by code.
        connect(FPages, &QLineEdit::textEdited, this, [this] { FSome->setChecked(true); });
        rangeLayout->addRow(FAll);
        rangeLayout->addRow(FSome, FPages);
        auto* hint = new QLabel(Res("pdfPagesHint"), range);
        hint->setWordWrap(true);
        rangeLayout->addRow(hint);
        layout->addWidget(range);

        auto* options = new QGroupBox(Res("pdfOptions"), this);
        auto* optionsLayout = new QVBoxLayout(options);
        auto check = [&](const char* name, const char* text, bool value) {
            auto* box = new QCheckBox(Res(text), options);
            box->setObjectName(QString::fromLatin1(name));
            box->setChecked(value);
            optionsLayout->addWidget(box);
            return box;
        };
        FBackground = check("cbBackground", "pdfBackground", settings.Background);
        FHtml = check("cbHTMLTags", "pdfHTMLTags", settings.HTMLTags);
        FDataOnly = check("cbDataOnly", "pdfDataOnly", settings.DataOnly);
        FPrintOptimized = check("cbPrintOptimized", "pdfPrintOptimized", settings.PrintOptimized);
        FPdfA = check("cbPdfA", "pdfPdfA", settings.PdfA);
        layout->addWidget(options);

        auto* info = new QGroupBox(Res("pdfInfo"), this);
        auto* infoLayout = new QFormLayout(info);
        auto field = [&](const char* name, const char* label, const QString& value) {
            auto* edit = new QLineEdit(value, info);
            edit->setObjectName(QString::fromLatin1(name));
            infoLayout->addRow(Res(label), edit);
            return edit;
        };
        FTitle = field("edtTitle", "pdfDocTitle", settings.Title);
        FTitle->setPlaceholderText(reportName);
        FAuthor = field("edtAuthor", "pdfAuthor", settings.Author);
        FSubject = field("edtSubject", "pdfSubject", settings.Subject);
        layout->addWidget(info);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(Res("btnOK"));
        buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(Res("btnCancel"));
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }

    // Settings change only after the range has passed the check: a bad range keeps the dialog
    // open, and Cancel leaves them as they were. With All selected, PageNumbers becomes empty
    // whatever the box contains.
    void accept() override
    {
        const QString pages = FSome->isChecked() ? FPages->text().trimmed() : QString();
        try {
            // Called just for its exception; the list is dropped, and ExportPdf parses the stored
            // text again.
            ParsePageRange(pages, FPageCount);
        } catch (const Exception&) {
            ShowEngineError(this, Res("errPageRange").arg(pages));
            return;
        }
        FSettings.PageNumbers = pages;
        FSettings.Background = FBackground->isChecked();
        FSettings.HTMLTags = FHtml->isChecked();
        FSettings.DataOnly = FDataOnly->isChecked();
        FSettings.PrintOptimized = FPrintOptimized->isChecked();
        FSettings.PdfA = FPdfA->isChecked();
        FSettings.Title = FTitle->text();
        FSettings.Author = FAuthor->text();
        FSettings.Subject = FSubject->text();
        QDialog::accept();
    }

private:
    TPdfExport& FSettings;
    int FPageCount;
    QRadioButton *FAll, *FSome;
    QLineEdit *FPages, *FTitle, *FAuthor, *FSubject;
    QCheckBox *FBackground, *FHtml, *FDataOnly, *FPrintOptimized, *FPdfA;
};

// Answers an empty string when the user cancels. A file name from the settings is suggested
// unchanged.
QString AskFileName(QWidget* parent, const TPdfExport& s, const QString& reportName)
{
    QFileDialog dialog(parent, Res("pdfSaveTitle"));
    dialog.setObjectName(QStringLiteral("PdfSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(Res("pdfFilter"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked below, after the suffix is settled
    QString suggested = s.FileName;
    if (suggested.isEmpty()) {
        QString base = reportName.isEmpty() ? QStringLiteral("report") : reportName;
        // A report name may hold characters that file names cannot: "Vendite 1/2: Nord" is
        // suggested as "Vendite 1_2_ Nord.pdf".
        base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
        suggested = base + QStringLiteral(".pdf");
    }
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

bool WritePdf(const TPreparedReport& report, const std::vector<int>& pages, const TPdfExport& settings,
              const QString& title, QIODevice& out, const std::function<bool(int, int)>& progress)
{
    if (pages.empty())
        throw EStreamError(Res("errNoPages"));
    TTrackingDevice dev(out);
    {
        // The inner block makes sure the writer is finished and destroyed before AppendUpdate
        // looks for the trailer in dev.Tail. The painter is declared after the writer, so it goes
        // first.
        QPdfWriter writer(&dev);
        writer.setPdfVersion(settings.PdfA ? QPagedPaintDevice::PdfVersion_A1b : QPagedPaintDevice::PdfVersion_1_4);
        writer.setResolution(960); // ten device units per report unit
        writer.setTitle(title);
        writer.setCreator(settings.Creator);
        // The first layout must be in place before begin() opens that page. Later pages set theirs
        // before newPage(), which lets sizes and orientations vary within one document.
        writer.setPageLayout(LayoutOf(report.Page(pages.front())));
        QPainter painter;
        if (!painter.begin(&writer))
            throw EStreamError(dev.TargetError());
        TPageRenderer renderer;
        TRenderOptions options;
        options.DrawBackground = settings.Background;
        options.DataOnly = settings.DataOnly;
        options.HtmlTags = settings.HTMLTags;
        // 960 / 96 gives a scale of 10.
        const double scale = writer.logicalDpiX() / 96.0;
        const int total = int(pages.size());
        // A failed device ends the loop early; the exception follows after the block, once the
        // writer is gone.
        for (int i = 0; i < total && !dev.Failed(); ++i) {
            if (i > 0) {
                writer.setPageLayout(LayoutOf(report.Page(pages[size_t(i)])));
                writer.newPage();
            }
            renderer.Render(painter, report, pages[size_t(i)], scale, options);
            if (progress && !progress(i + 1, total)) {
                // After a cancel the device holds an incomplete result without the update, so the
                // caller has to discard it, as ExportPdf does.
                painter.end();
                return false;
            }
        }
        painter.end();
    }
    if (dev.Failed())
        throw EStreamError(dev.TargetError());
    AppendUpdate(dev, settings, title);
    return true;
}

// Choices confirmed in the options dialog stay in s even if the save dialog or the export is
// cancelled later. FileName is replaced only after a successful write.
bool ExportPdf(const TPreparedReport& report, TPdfExport& s, const QString& reportName, QWidget* parent)
{
    if (report.PageCount() == 0) {
        ShowEngineError(parent, Res("errNoPages"));
        return false;
    }
    if (!s.OwnerPassword.isEmpty() || !s.UserPassword.isEmpty()) {
        // Writing the file unencrypted would promise a protection it lacks.
        ShowEngineError(parent, Res("errPasswords"));
        return false;
    }
    if (s.ShowDialog) {
        TPdfOptionsDialog options(s, report.PageCount(), reportName, parent);
        if (options.exec() != QDialog::Accepted)
            return false;
    }
    QString fileName = s.FileName;
    if (s.ShowDialog || fileName.isEmpty()) {
        fileName = AskFileName(parent, s, reportName);
        if (fileName.isEmpty())
            return false;
    }
    // Done before the existence check, so that the question concerns the real target: "bilancio"
    // is checked as "bilancio.pdf", while "A.PDF" stays as it is.
    if (!fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    if (s.OverwritePrompt && QFileInfo::exists(fileName)
        && QMessageBox::question(parent, Res("mbConfirm"), Res("pdfOverwrite").arg(fileName)) != QMessageBox::Yes)
        return false;

    std::vector<int> pages;
    try {
        // Needed even after the dialog's own check, because without the dialog nothing has looked
        // at PageNumbers yet.
        pages = ParsePageRange(s.PageNumbers, report.PageCount());
    } catch (const Exception&) {
        ShowEngineError(parent, Res("errPageRange").arg(s.PageNumbers));
        return false;
    }
    const QString title = s.Title.isEmpty() ? reportName : s.Title;

    std::unique_ptr<QProgressDialog> progress;
    if (s.ShowProgress) {
        progress = std::make_unique<QProgressDialog>(Res("pdfProgress").arg(0).arg(pages.size()), Res("btnCancel"), 0,
                                                     int(pages.size()), parent);
        progress->setObjectName(QStringLiteral("PdfProgress"));
        progress->setWindowTitle(Res("pdfProgressTitle"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(500);
        progress->setAutoClose(false);
        progress->setValue(0);
    }
    // Without a progress window the export always goes on. On a modal progress dialog setValue
    // also processes events, which lets a click on Cancel arrive before wasCanceled() is read.
    auto step = [&](int done, int total) {
        if (!progress)
            return true;
        progress->setLabelText(Res("pdfProgress").arg(done).arg(total));
        progress->setValue(done);
        return !progress->wasCanceled();
    };

    QSaveFile file(fileName);
    // With the fallback off, open fails when no temporary file can be created, instead of writing
    // over the target directly. An existing file therefore survives a failed export.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        // The progress window is application modal, so it is removed before a message is shown,
        // here and on the paths below.
        progress.reset();
        ShowEngineError(parent, Res("errCreateFile").arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return false;
    }
    try {
        bool done = false;
        if (s.UseFileCache) {
            done = WritePdf(report, pages, s, title, file, step);
        } else {
            // Builds the whole document in memory and touches the file only when the export was
            // not cancelled.
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            done = WritePdf(report, pages, s, title, buffer, step);
            if (done && file.write(buffer.data()) != buffer.size())
                throw EStreamError(file.errorString());
        }
        progress.reset();
        if (!done) {
            file.cancelWriting();
            return false;
        }
        // Only commit puts the temporary file in the target's place; until then an older file is
        // unchanged.
        if (!file.commit()) {
            ShowEngineError(parent, Res("errWriteFile").arg(QDir::toNativeSeparators(fileName), file.errorString()));
            return false;
        }
    } catch (const Exception& e) {
        progress.reset();
        file.cancelWriting();
        ShowEngineError(parent, Res("errWriteFile").arg(QDir::toNativeSeparators(fileName), e.Message()));
        return false;
    }
    s.FileName = fileName;
    return true;
}
