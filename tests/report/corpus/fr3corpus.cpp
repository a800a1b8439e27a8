// Loads every template of a folder, saves and loads it again, compares the two
// object trees and compiles the script. One line per file, then a summary.
// Round-trip faults fail the run; scripts that do not compile fail it only
// with --strict-scripts.

#include "Exception.h"
#include "Fr3Format.h"
#include "Report.h"
#include "ReportImpl.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <functional>

namespace {

// Walks the tree depth first. A node whose IsObject() is false adds 0, but its children are still
// visited, so such a root above one page with two memos gives 3.
int CountObjects(const TReportObject& o)
{
    int n = o.IsObject() ? 1 : 0;
    for (const auto* c : o.Children())
        n += CountObjects(*c);
    return n;
}

} // namespace

// Exit code 2 means nothing was tested (no folder given, or no template in it), 1 that at least
// one file failed, 0 that none did.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    bool strictScripts = false;
    QString folder;
    // The flag may stand before or after the folder. Any other argument is taken as the folder,
    // and the last one wins.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--strict-scripts"))
            strictScripts = true;
        else
            folder = a;
    }
    if (folder.isEmpty()) {
        out << "uso: fr3corpus [--strict-scripts] CARTELLA\n";
        return 2;
    }
    const QDir dir(folder);
    // Sorting by name keeps the output order the same from run to run, so two logs can be
    // compared. Subfolders are not searched.
    const QStringList files = dir.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        out << "nessun modello .fr3 in " << folder << "\n";
        return 2;
    }

    // Each file adds one to either passed or failed, while scriptsFailed overlaps both. With 10
    // files and one script that does not compile, the summary gives 10 passed and exit code 0, or
    // 9 passed, 1 failed and exit code 1 under --strict-scripts.
    int passed = 0;
    int failed = 0;
    int scriptsFailed = 0;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        QString status = QStringLiteral("ok");
        QString note;
        bool ok = true;
        // The try sits inside the loop so that a file that throws is reported and the next ones
        // still run.
        try {
            TReport first;
            first.LoadFromFile(path, true);
            QBuffer saved;
            saved.open(QIODevice::ReadWrite);
            first.SaveToStream(saved);
            // Saving leaves the buffer position at its end; without the rewind the second load
            // would find no data.
            saved.seek(0);
            TReport second;
            second.LoadFromStream(saved);
            QString diff;
            if (!first.Internals().Document.Root().SameTree(second.Internals().Document.Root(), &diff)) {
                ok = false;
                status = QStringLiteral("ROUND-TRIP");
                note = diff;
            } else if (TFr3Writer::ToBytes(second.Internals().Document) != saved.data()) {
                ok = false;
                status = QStringLiteral("ROUND-TRIP");
                note = QStringLiteral("il secondo salvataggio differisce dal primo");
            }
            // The script is compiled only after both comparisons have passed, so a ROUND-TRIP
            // status is never replaced by SCRIPT.
            if (ok) {
                note = QStringLiteral("%1 oggetti").arg(CountObjects(first.Internals().Document.Root()));
                for (const auto& w : first.Internals().Document.Warnings)
                    note += QStringLiteral("; ") + w;
                if (!first.PrepareScript()) {
                    ++scriptsFailed;
                    note += QStringLiteral("; script non compilato: ")
                        + (first.Errors().isEmpty() ? QString() : first.Errors().first());
                    if (strictScripts) {
                        ok = false;
                        status = QStringLiteral("SCRIPT");
                    }
                }
            }
        } catch (const Exception& e) {
            // An Exception from any step of the try block ends here, saving and script preparation
            // included.
            ok = false;
            status = QStringLiteral("LOAD");
            note = e.Message();
        } catch (const std::exception& e) {
            ok = false;
            status = QStringLiteral("CRASH");
            note = QString::fromLocal8Bit(e.what());
        }
        (ok ? passed : failed)++;
        out << (ok ? "PASS " : "FAIL ") << name << " [" << status << "] " << note << "\n";
    }
    out << passed << " passed, " << failed << " failed";
    if (scriptsFailed > 0)
        out << " (" << scriptsFailed << " scripts not compiled" << (strictScripts ? ")" : ", not counted)");
    out << "\n";
    return failed == 0 ? 0 : 1;
}
