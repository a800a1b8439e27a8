#include "Script.h"

#include "Value.h"

namespace {

// The end of the expression opened by the '[' at `open`: brackets nest, and
// quoted text ('...' and "...") may hold brackets of its own. -1 when unclosed.
qsizetype ClosingBracket(const QString& text, qsizetype open) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            if (--depth == 0)
                return i;
        }
    }
    return -1;
}

} // namespace

QString ExpandMemoText(const QString& text, TScript& script,
                       QString (*format)(const Variant& value, void* context), void* context) {
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        const qsizetype close = ClosingBracket(text, open);
        if (close < 0)
            break; // an unclosed bracket is plain text
        out += QStringView(text).mid(pos, open - pos);
        const QString expression = text.mid(open + 1, close - open - 1).trimmed();
        if (!expression.isEmpty()) {
            const Variant value = script.Evaluate(expression);
            out += format ? format(value, context) : script::ToText(value);
        }
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}
