#pragma once
// Reading and writing ".fr3" templates: XML, root element named after the
// report class, objects as nested elements named after their class,
// properties as attributes. The reader accepts what real files do (either
// decimal separator, Windows-1252 bytes in a file that declares UTF-8, text
// after the root, datasets in the old hex PropData blob, inherited reports)
// and refuses malformed or oversized input with an ETemplateError.

#include "ReportDocument.h"

#include "Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

// A template that cannot be read; the message names the file and the fault.
class ETemplateError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

struct TFr3ReadOptions {
    QString SourceName; // for messages: the file name, or a description of the stream
    QString BaseDir;    // where the parent of an inherited report is looked for; empty: not looked for
    qint64 MaxBytes = 64LL * 1024 * 1024;
    int MaxDepth = 64;
    int MaxElements = 200000;
    int MaxAttributes = 2000000; // over the whole file
    int MaxParentChain = 8;
};

class TFr3Reader {
public:
    // Replaces doc's content only when the whole template was read.
    static void Read(QIODevice& device, TReportDocument& doc, const TFr3ReadOptions& options);
    static void ReadBytes(const QByteArray& bytes, TReportDocument& doc, const TFr3ReadOptions& options);
    static void ReadFile(const QString& fileName, TReportDocument& doc);
};

class TFr3Writer {
public:
    // SaveChildren false writes the report's own settings only.
    static QByteArray ToBytes(const TReportDocument& doc, bool saveChildren = true);
    static void Write(const TReportDocument& doc, QIODevice& device, bool saveChildren = true);
};

// Bytes that are not UTF-8 are read as Windows-1252.
QString DecodeTemplateText(const QByteArray& bytes, bool* wasUtf8 = nullptr);
