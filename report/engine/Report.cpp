/*
 * Loads, saves and clears a report template and compiles its script on demand. A load parses into
 * a temporary document, then ReplaceContent drops what was derived from the old content before it
 * takes the new root. Calc compares the template's script with the one last compiled and prepares
 * it again when they differ, so an edited script needs no explicit reset. ReportOptions.Name lives
 * outside the document, so it is copied in before a save or a compilation and copied out after a
 * load.
 */
#include "Report.h"

#include "Exception.h"
#include "Fr3Format.h"
#include "ReportImpl.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

TReport::Impl::Impl(TReport& owner) : Owner(owner), Host(std::make_unique<TReportScriptHost>(owner)) {}

TReport::Impl::~Impl() = default;

// Has to run before the document's objects are replaced or freed, because the host's handles point
// straight at them.
void TReport::Impl::ResetScript()
{
#if QUARNEL_HAVE_SCRIPT
    Script.reset(); // before the host forgets the references the script holds
#endif
    if (Host)
        Host->Reset();
    CompiledSource.clear();
    CompiledLanguage.clear();
    ScriptCompiled = false;
    ScriptOk = false;
}

bool TReport::Impl::ScriptUpToDate() const
{
    // A failed compilation counts as up to date too, so Calc reports the stored error of an
    // unchanged broken script instead of compiling it on each call.
    return ScriptCompiled && CompiledSource == Document.ScriptText() && CompiledLanguage == Document.ScriptLanguage();
}

void TReport::Impl::NameToModel()
{
    Document.SetReportName(Owner.ReportOptions.Name);
}

void TReport::Impl::NameFromModel()
{
    Owner.ReportOptions.Name = Document.ReportName();
}

void TReport::Impl::ReplaceContent(TReportDocument& loaded)
{
    ResetScript();
    Output.reset();
    const QStringList warnings = loaded.Warnings;
    Document.SetRoot(loaded.TakeRoot());
    Document.Warnings = warnings;
    Errors.clear();
    NameFromModel();
}

TReport::TReport(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(*this)) {}

TReport::~TReport()
{
    d->ResetScript();
}

void TReport::LoadFromStream(QIODevice& stream)
{
    TFr3ReadOptions options;
    // A file stream lets an inherited report find its parent next to it.
    if (auto* file = qobject_cast<QFileDevice*>(&stream); file && !file->fileName().isEmpty()) {
        options.SourceName = file->fileName();
        options.BaseDir = QFileInfo(file->fileName()).absolutePath();
    }
    // Reading into a separate document means that a read that throws leaves the report with its
    // previous content.
    TReportDocument loaded;
    TFr3Reader::Read(stream, loaded, options);
    d->ReplaceContent(loaded);
}

bool TReport::LoadFromFile(const QString& fileName, bool ExceptionIfNotFound)
{
    // Clearing comes first, so a missing file, or a read that throws, leaves an empty report;
    // LoadFromStream keeps the old one in that case.
    Clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        if (ExceptionIfNotFound)
            throw EStreamError(QStringLiteral("Il file \"%1\" non esiste").arg(fileName));
        return false;
    }
    TReportDocument loaded;
    TFr3Reader::ReadFile(fileName, loaded);
    d->ReplaceContent(loaded);
    return true;
}

void TReport::SaveToStream(QIODevice& stream, bool SaveChildren, bool SaveDefaultValues, bool UseGetAncestor) const
{
    // Every value the model holds is written as it stands: there is no
    // separate notion of a default to leave out, and no ancestor.
    Q_UNUSED(SaveDefaultValues);
    Q_UNUSED(UseGetAncestor);
    d->NameToModel();
    TFr3Writer::Write(d->Document, stream, SaveChildren);
}

void TReport::SaveToFile(const QString& fileName) const
{
    d->NameToModel();
    const QByteArray bytes = TFr3Writer::ToBytes(d->Document);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EStreamError(QStringLiteral("Impossibile salvare il modello \"%1\": %2").arg(fileName, file.errorString()));
    // A short write skips the commit. QSaveFile then discards its temporary file, and a file
    // already at that path stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EStreamError(QStringLiteral("Impossibile salvare il modello \"%1\": %2").arg(fileName, file.errorString()));
}

void TReport::Clear()
{
    d->ResetScript();
    d->Output.reset();
    d->Document.Clear();
    d->Errors.clear();
    ReportOptions.Name.clear();
}

bool TReport::PrepareScript()
{
    d->NameToModel();
    d->ResetScript();
    d->Errors.clear();
    // Recorded before the compilation starts, so that a failure below is remembered for exactly
    // this text and language.
    d->CompiledSource = d->Document.ScriptText();
    d->CompiledLanguage = d->Document.ScriptLanguage();
    d->ScriptCompiled = true;
    const QString language = d->CompiledLanguage;
    // An empty language is accepted as PascalScript.
    if (!language.isEmpty() && language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) != 0) {
        d->Errors << QStringLiteral("Linguaggio di script non supportato: %1").arg(language);
        return false;
    }
#if QUARNEL_HAVE_SCRIPT
    d->Script = std::make_unique<TScript>(d->Host.get());
    d->Script->SetStepBudget(Impl::ScriptStepBudget);
    d->ScriptOk = d->Script->Compile(d->CompiledSource);
    if (!d->ScriptOk) {
        for (const auto& e : d->Script->Errors()) {
            // An error without a position is listed by its message alone.
            if (e.Line > 0)
                d->Errors << QStringLiteral("Riga %1, colonna %2: %3").arg(e.Line).arg(e.Column).arg(e.Message);
            else
                d->Errors << e.Message;
        }
        // A failed compilation leaves at least one message, which Calc can then throw.
        if (d->Errors.isEmpty())
            d->Errors << QStringLiteral("Lo script del modello non si compila");
    }
    return d->ScriptOk;
#else
    d->Errors << QStringLiteral("Interprete di script non disponibile");
    return false;
#endif
}

Variant TReport::Calc(const QString& expression)
{
    // The answer can be ignored: ScriptOk, tested next, holds the outcome of this compilation or
    // of the earlier one.
    if (!d->ScriptUpToDate())
        PrepareScript();
    if (!d->ScriptOk)
        throw Exception(d->Errors.isEmpty() ? QStringLiteral("Lo script del modello non si compila")
                                            : d->Errors.first());
#if QUARNEL_HAVE_SCRIPT
    return d->Script->Evaluate(expression);
#else
    Q_UNUSED(expression);
    throw Exception(QStringLiteral("Interprete di script non disponibile"));
#endif
}

const QStringList& TReport::Errors() const
{
    return d->Errors;
}
