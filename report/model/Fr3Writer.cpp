/*
 * Saves a report tree as UTF-8 XML. Write calls ToBytes, which lets WriteObject walk the tree
 * recursively and append to one string, with AppendEscaped handling attribute values and inner
 * text. The whole text exists in memory before the device is touched, so a name that XML cannot
 * hold raises an error without leaving half a file.
 */
#include "Fr3Format.h"

#include <vector>

namespace {

// Narrower than XML itself: a colon is refused. "Font.Height" passes, "1st" does not, since a
// digit, dot or hyphen may not come first.
bool IsXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool ok = c.isLetter() || c == QLatin1Char('_')
            || (i > 0 && (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')));
        if (!ok)
            return false;
    }
    return true;
}

// The designer's own escaping: numeric references only.
void AppendEscaped(QString& out, const QString& value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'&': out += QLatin1String("&#38;"); break;
        case u'"': out += QLatin1String("&#34;"); break;
        case u'<': out += QLatin1String("&#60;"); break;
        case u'>': out += QLatin1String("&#62;"); break;
        // Line breaks and tabs must be references: a parser turns raw ones inside an attribute
        // into spaces.
        case u'\r': out += QLatin1String("&#13;"); break;
        case u'\n': out += QLatin1String("&#10;"); break;
        case u'\t': out += QLatin1String("&#9;"); break;
        default:
            if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
                break; // not representable in XML 1.0
            if (c.isHighSurrogate()) {
                // A character beyond U+FFFF takes two units and is copied only as a pair; half a
                // pair is dropped, as it has no UTF-8 form.
                if (i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                    out += c;
                    out += value[++i];
                }
                break;
            }
            if (c.isLowSurrogate())
                break; // unpaired
            out += c;
        }
    }
}

void WriteObject(QString& out, const TReportObject& obj, int depth, bool saveChildren)
{
    // Names cannot be escaped as values can, so a bad one ends the save.
    if (!IsXmlName(obj.ClassName()))
        throw EStreamError(QStringLiteral("Impossibile salvare il modello: nome di classe non valido \"%1\"").arg(obj.ClassName()));
    const QString indent(depth * 2, QLatin1Char(' '));
    out += indent;
    out += QLatin1Char('<');
    out += obj.ClassName();
    for (const auto& p : obj.Properties()) {
        if (!IsXmlName(p.Name))
            throw EStreamError(QStringLiteral("Impossibile salvare il modello: nome di proprietà non valido \"%1\"").arg(p.Name));
        out += QLatin1Char(' ');
        out += p.Name;
        out += QLatin1String("=\"");
        AppendEscaped(out, p.Value);
        out += QLatin1Char('"');
    }
    const bool children = saveChildren && obj.ChildCount() > 0;
    if (!children && obj.InnerText.isEmpty()) {
        out += QLatin1String("/>\n");
        return;
    }
    out += QLatin1Char('>');
    // The text goes before the children, wherever it stood among them when read. The line break
    // and indent added after it do no harm, because the reader trims text.
    AppendEscaped(out, obj.InnerText);
    if (children) {
        out += QLatin1Char('\n');
        // Passes true because saveChildren can be false only for the root, which then never gets
        // here.
        for (const auto* c : obj.Children())
            WriteObject(out, *c, depth + 1, true);
        out += indent;
    }
    out += QLatin1String("</");
    out += obj.ClassName();
    out += QLatin1String(">\n");
}

} // namespace

QByteArray TFr3Writer::ToBytes(const TReportDocument& doc, bool saveChildren)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n");
    WriteObject(out, doc.Root(), 0, saveChildren);
    return out.toUtf8();
}

void TFr3Writer::Write(const TReportDocument& doc, QIODevice& device, bool saveChildren)
{
    // Built before the device is checked, so an invalid name is reported first and nothing has
    // been written by then.
    const QByteArray bytes = ToBytes(doc, saveChildren);
    if (!device.isOpen() || !device.isWritable())
        throw EStreamError(QStringLiteral("Impossibile salvare il modello: flusso non aperto in scrittura"));
    // A short write counts as a failure too.
    if (device.write(bytes) != bytes.size())
        throw EStreamError(QStringLiteral("Impossibile salvare il modello: %1").arg(device.errorString()));
}
