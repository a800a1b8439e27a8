/*
 * Expands memo texts in two stages: a text is split once into literal pieces and prepared
 * expression trees, and that plan is cached under the text for later expansions. PlanMemo does the
 * splitting and finds the end of each expression with ClosingBracket. ExpandMemoText joins the
 * literals with the evaluated values, which go through the caller's format callback when there is
 * one.
 */
#include "ScriptImpl.h"

// Memo texts: every [expression] is replaced by its value as text.

namespace script {

namespace {

// The end of the expression opened by the '[' at `open`: brackets nest, and
// quoted text ('...' and "...") may hold brackets of its own. -1 when unclosed.
qsizetype ClosingBracket(const QString& text, qsizetype open) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes only the same quote character counts. A doubled '' closes and reopens at
        // once, so the state stays right.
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

constexpr qsizetype kMemoCacheLimit = 20000;

} // namespace

std::shared_ptr<const Interpreter::MemoPlan> Interpreter::PlanMemo(const QString& text) {
    if (auto plan = FMemoCache.value(text))
        return plan;
    auto plan = std::make_shared<MemoPlan>();
    QString literal;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0)
            break;
        const qsizetype close = ClosingBracket(text, open);
        if (close < 0)
            break; // an unclosed bracket is plain text
        literal += QStringView(text).mid(pos, open - pos);
        const QString expression = text.mid(open + 1, close - open - 1).trimmed();
        // Empty brackets yield no piece: "a[]b" keeps "a" pending and ends as the single literal
        // "ab".
        if (!expression.isEmpty()) {
            if (!literal.isEmpty())
                plan->push_back({literal, nullptr});
            literal.clear();
            plan->push_back({QString(), Prepare(expression)});
        }
        pos = close + 1;
    }
    literal += QStringView(text).mid(pos);
    if (!literal.isEmpty())
        plan->push_back({literal, nullptr});
    // A full cache is emptied as a whole; plans already handed out live on through their
    // shared_ptr.
    if (FMemoCache.size() >= kMemoCacheLimit)
        FMemoCache.clear();
    FMemoCache.insert(text, plan);
    return plan;
}

} // namespace script

QString ExpandMemoText(const QString& text, TScript& script,
                       QString (*format)(const Variant& value, void* context), void* context) {
    // Without a '[' there is nothing to evaluate, so such texts never take up cache space.
    if (!text.contains(QLatin1Char('[')))
        return text;
    script::Interpreter& run = script.d->Run;
    const auto plan = run.PlanMemo(text);
    QString out;
    out.reserve(text.size() + 16);
    for (const auto& piece : *plan) {
        if (!piece.Expression) {
            out += piece.Literal;
            continue;
        }
        const Variant value = run.EvaluateTree(*piece.Expression);
        out += format ? format(value, context) : script::ToText(value);
    }
    return out;
}
