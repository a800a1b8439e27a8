#pragma once
// Printing prepared pages: the print dialog, then the pages through the
// same renderer as the screen.

#include <QString>

class QPrinter;
class QWidget;
class TPreparedReport;

struct TPrintOptions {
    bool ShowDialog = true;
    QString Printer = QStringLiteral("Default"); // "Default": the system's default printer
    int Copies = 1;
    bool Collate = true;
    QString PageNumbers; // e.g. "1,3,5-12"; empty: every page (the dialog may narrow it)
};

// Prints the pages as a job named `jobName` (the report's name, or its file
// name when that is empty). Answers true when printing went ahead, false
// when the dialog was cancelled or printing failed (failures are reported in
// a message box). `printer` replaces the system's printer, for output to a
// PDF file or for tests.
bool PrintReport(const TPreparedReport& report, const TPrintOptions& options, const QString& jobName,
                 QWidget* parent = nullptr, QPrinter* printer = nullptr);
