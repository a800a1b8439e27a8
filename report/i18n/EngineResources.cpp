/*
 * Looks up interface texts by name, first in the tables loaded from XML, then in a compiled-in
 * list, and finally falls back to the name itself. LoadFromStream merges a table into FTexts, so
 * several can be loaded one over another, and Clear returns to the built-in texts.
 * EngineResources() gives the one shared instance. Installing Qt's own Italian translations is
 * separate and does not touch these tables.
 */
#include "EngineResources.h"

#include "Exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QLibraryInfo>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct TBuiltIn {
    const char* Name;
    const char* Text;
};

// The neutral texts, used for names that no loaded table carries.
const TBuiltIn BuiltIn[] = {
        {"mbError", "Error"},
        {"mbConfirm", "Confirm"},
        {"btnOK", "OK"},
        {"btnCancel", "Cancel"},
        {"btnClose", "Close"},
        {"prvTitle", "Preview"},
        {"prvZoom", "Zoom"},
        {"prvZoomIn", "Zoom in"},
        {"prvZoomOut", "Zoom out"},
        {"prvPageWidth", "Page width"},
        {"prvWholePage", "Whole page"},
        {"prvFind", "Find"},
        {"prvFindNext", "Find next"},
        {"prvFindText", "Text to find:"},
        {"prvNotFound", "Text not found"},
        {"prvPrint", "Print"},
        {"prvExport", "Export to PDF"},
        {"prvFirst", "First page"},
        {"prvPrior", "Previous page"},
        {"prvNext", "Next page"},
        {"prvLast", "Last page"},
        {"prvPageOf", "Page %1 of %2"},
        {"prvNoPages", "No pages"},
        {"pdfTitle", "Export to PDF"},
        {"pdfPageRange", "Page range"},
        {"pdfAllPages", "All"},
        {"pdfPages", "Pages:"},
        {"pdfPagesHint", "Enter page numbers and/or page ranges separated by commas, for example 1,3,5-12"},
        {"pdfOptions", "Options"},
        {"pdfBackground", "Background"},
        {"pdfHTMLTags", "HTML tags"},
        {"pdfDataOnly", "Data only"},
        {"pdfPrintOptimized", "Print optimized"},
        {"pdfPdfA", "PDF/A"},
        {"pdfInfo", "Document information"},
        {"pdfDocTitle", "Title"},
        {"pdfAuthor", "Author"},
        {"pdfSubject", "Subject"},
        {"pdfSaveTitle", "Save as PDF"},
        {"pdfFilter", "PDF file (*.pdf)"},
        {"pdfOverwrite", "The file %1 already exists.\nDo you want to replace it?"},
        {"pdfProgressTitle", "Exporting"},
        {"pdfProgress", "Exporting page %1 of %2"},
        {"errCreateFile", "Cannot create the file %1:\n%2"},
        {"errWriteFile", "Cannot write the file %1:\n%2"},
        {"errPageRange", "Invalid page range: %1"},
        {"errNoPages", "There are no pages to output."},
        {"errPasswords", "Passwords are not supported: the document would not be protected."},
        {"prnTitle", "Print"},
        {"prnProgress", "Printing page %1 of %2"},
        {"prnNoPrinter", "No printer is available."},
        {"prnFailed", "Printing failed on the printer %1."},
};

// The hash is built on the first call and kept, so later lookups do not walk the array again.
const QHash<QString, QString>& BuiltInTexts()
{
    static const QHash<QString, QString> texts = [] {
        QHash<QString, QString> t;
        for (const TBuiltIn& b : BuiltIn)
            t.insert(QString::fromLatin1(b.Name), QString::fromUtf8(b.Text));
        return t;
    }();
    return texts;
}

} // namespace

// Entries are collected in a local hash and merged only after the whole stream has been read
// without error. A table that raises halfway leaves the loaded texts as they were.
void TEngineResources::LoadFromStream(QIODevice& stream)
{
    QXmlStreamReader xml(&stream);
    QHash<QString, QString> read;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The first element must be Resources; after that, Item elements count at whatever depth
        // they stand and others are ignored.
        if (!root) {
            if (xml.name() != QLatin1String("Resources"))
                throw EStreamError(QStringLiteral("La tabella dei testi non è valida: manca l'elemento Resources."));
            root = true;
        } else if (xml.name() == QLatin1String("Item")) {
            const QString name = xml.attributes().value(QLatin1String("Name")).toString();
            // An Item without a name is skipped. One without Text is stored as an empty text,
            // which then takes precedence over the built-in one.
            if (!name.isEmpty())
                read.insert(name, xml.attributes().value(QLatin1String("Text")).toString());
        }
    }
    // Checked before root, because a broken stream may also end without a root element, and the
    // parser's message with its line number says more.
    if (xml.hasError())
        throw EStreamError(QStringLiteral("La tabella dei testi non è valida (riga %1): %2")
                               .arg(xml.lineNumber())
                               .arg(xml.errorString()));
    if (!root)
        throw EStreamError(QStringLiteral("La tabella dei testi è vuota."));
    // A name already present is overwritten, so the table loaded last wins; names it lacks keep
    // their earlier text.
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        FTexts.insert(it.key(), it.value());
}

QString TEngineResources::Get(const QString& name) const
{
    auto it = FTexts.constFind(name);
    if (it != FTexts.constEnd())
        return it.value();
    // An unknown name comes back as itself, so a missing entry shows up on screen as its key and
    // not as a blank.
    return BuiltInTexts().value(name, name);
}

// Keeps the order of the array, which the hash would lose.
QStringList TEngineResources::BuiltInNames()
{
    QStringList names;
    for (const TBuiltIn& b : BuiltIn)
        names << QString::fromLatin1(b.Name);
    return names;
}

void TEngineResources::Clear()
{
    FTexts.clear();
}

TEngineResources& EngineResources()
{
    static TEngineResources resources;
    return resources;
}

// The application is the translator's parent and deletes it, because installTranslator does not
// take ownership. When loading fails, the translator is deleted at once and would otherwise stay
// until the application ends.
bool InstallQtItalianTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
