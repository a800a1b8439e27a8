/*
 * Cuts script text into tokens, one for each call of Next. Next skips blanks and comments, notes
 * where the token starts, and picks a branch by the first character. Every move forward goes
 * through Advance, which keeps the line and column right. The kind and text of the last good token
 * are remembered, because they decide whether "<" opens a reference such as <Total> or means
 * less-than. Problems come back as tokens of kind Error with the message in Text, not as
 * exceptions.
 */
#include "Lexer.h"

#include <QSet>

#include <cmath>

namespace script {

namespace {

// The words are in lower case and built once, on first use. Names such as nil and true aren't
// listed, so they come out as identifiers.
const QSet<QString>& Keywords() {
    static const QSet<QString> words = {
        QStringLiteral("and"),     QStringLiteral("array"),     QStringLiteral("as"),
        QStringLiteral("begin"),   QStringLiteral("case"),      QStringLiteral("const"),
        QStringLiteral("div"),     QStringLiteral("do"),        QStringLiteral("downto"),
        QStringLiteral("else"),    QStringLiteral("end"),       QStringLiteral("except"),
        QStringLiteral("finally"), QStringLiteral("for"),       QStringLiteral("function"),
        QStringLiteral("goto"),    QStringLiteral("if"),        QStringLiteral("in"),
        QStringLiteral("is"),      QStringLiteral("label"),     QStringLiteral("mod"),
        QStringLiteral("not"),     QStringLiteral("of"),        QStringLiteral("or"),
        QStringLiteral("packed"),  QStringLiteral("procedure"), QStringLiteral("program"),
        QStringLiteral("raise"),   QStringLiteral("record"),    QStringLiteral("repeat"),
        QStringLiteral("shl"),     QStringLiteral("shr"),       QStringLiteral("then"),
        QStringLiteral("to"),      QStringLiteral("try"),       QStringLiteral("type"),
        QStringLiteral("until"),   QStringLiteral("uses"),      QStringLiteral("var"),
        QStringLiteral("while"),   QStringLiteral("with"),      QStringLiteral("xor"),
    };
    return words;
}

// Letters are tested by their Unicode class, so accented letters can be used in names.
bool IsIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
// Only ASCII digits count, unlike in IsIdentChar, because the text collected with this test is
// passed to Qt's number conversions.
bool IsDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool IsHex(QChar c) {
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

// The caller must pass the word in lower case, or "Begin" would not be found.
bool IsKeyword(const QString& lower) {
    return Keywords().contains(lower);
}

// Gives the token as it should appear in an error message. Quotes and angle brackets are put back
// because Next removes them from Text.
QString Token::Describe() const {
    switch (Kind) {
    case Tok::End:
        return QStringLiteral("fine del testo");
    case Tok::String:
        return QLatin1Char('\'') + Text + QLatin1Char('\'');
    case Tok::DQString:
        return QLatin1Char('"') + Text + QLatin1Char('"');
    case Tok::DataRef:
        // Passing both texts to one arg call replaces them in a single pass, so a "%2" inside the
        // first is left alone.
        return QStringLiteral("<%1.\"%2\">").arg(Text, Text2);
    case Tok::VarRef:
        return QStringLiteral("<%1>").arg(Text);
    case Tok::Int:
    case Tok::Real:
    case Tok::Ident:
    case Tok::Keyword:
    case Tok::Symbol:
    case Tok::Error:
        break;
    }
    return Text;
}

Lexer::Lexer(const QString& text) : FText(text) {}

// Past the end this returns a null QChar, so callers can look ahead without testing the length and
// treat null as the end of the text.
QChar Lexer::Peek(int ahead) const {
    const int p = FPos + ahead;
    return p < FText.size() ? FText.at(p) : QChar();
}

// Stops at the end of the text even if count is larger. In "a", newline, "b", passing the newline
// at position 1 sets FLineStart to 2, so "b" at position 2 gets column 2 - 2 + 1 = 1.
void Lexer::Advance(int count) {
    for (int i = 0; i < count && FPos < FText.size(); ++i) {
        if (FText.at(FPos) == QLatin1Char('\n')) {
            ++FLine;
            FLineStart = FPos + 1;
        }
        ++FPos;
    }
}

// Loops because blanks and comments can follow one another in any number. The token passed in is
// changed only when a comment isn't closed.
void Lexer::SkipBlanks(Token& error) {
    for (;;) {
        const QChar c = Peek();
        if (c.isNull())
            return;
        if (c.isSpace()) {
            Advance();
        } else if (c == QLatin1Char('/') && Peek(1) == QLatin1Char('/')) {
            while (!Peek().isNull() && Peek() != QLatin1Char('\n'))
                Advance();
        } else if (c == QLatin1Char('{')) {
            // The position is saved before the scan so that the error points to where the comment
            // opens and not to the end of the text. Comments of one kind don't nest: the first
            // closing mark ends them.
            const int line = FLine, col = FPos - FLineStart + 1;
            while (!Peek().isNull() && Peek() != QLatin1Char('}'))
                Advance();
            if (Peek().isNull()) {
                error.Kind = Tok::Error;
                error.Text = QStringLiteral("Commento { non chiuso");
                error.Line = line;
                error.Column = col;
                return;
            }
            Advance();
        } else if (c == QLatin1Char('(') && Peek(1) == QLatin1Char('*')) {
            const int line = FLine, col = FPos - FLineStart + 1;
            // Both characters are passed before the search for the end, otherwise the star in
            // "(*)" would also count as part of the closing mark.
            Advance(2);
            while (!Peek().isNull() && !(Peek() == QLatin1Char('*') && Peek(1) == QLatin1Char(')')))
                Advance();
            if (Peek().isNull()) {
                error.Kind = Tok::Error;
                error.Text = QStringLiteral("Commento (* non chiuso");
                error.Line = line;
                error.Column = col;
                return;
            }
            Advance(2);
        } else {
            return;
        }
    }
}

// After a name, a number, a string, a reference or a closing bracket, "<" can only compare. After
// anything else, such as := or a keyword, a value has to follow and "<" may open a reference.
bool Lexer::OperandExpected() const {
    switch (FLastKind) {
    case Tok::Ident:
    case Tok::Int:
    case Tok::Real:
    case Tok::String:
    case Tok::DQString:
    case Tok::DataRef:
    case Tok::VarRef:
        return false;
    case Tok::Symbol:
        return FLastText != QLatin1String(")") && FLastText != QLatin1String("]");
    default:
        return true;
    }
}

// <dataset."Field"> or <Variable>, on one line.
bool Lexer::TryReference(Token& t) {
    // Looks ahead with its own index, so when it returns false nothing has been consumed and Next
    // can still read "<", "<=" or "<>" as a symbol.
    int p = FPos + 1;
    bool inQuotes = false;
    // The scan gives up after about 256 characters. Inside double quotes the stop characters are
    // ignored, so a field name may contain ">" or brackets.
    while (p < FText.size() && p - FPos < 256) {
        const QChar c = FText.at(p);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return false;
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('\'') ||
                               c == QLatin1Char(';') || c == QLatin1Char('(') || c == QLatin1Char(')')))
            break;
        ++p;
    }
    if (p >= FText.size() || FText.at(p) != QLatin1Char('>'))
        return false;
    const QString content = FText.mid(FPos + 1, p - FPos - 1);
    // An empty content is "<>", a leading "=" is "<=", and a leading blank is taken as a
    // comparison.
    if (content.trimmed().isEmpty() || content.at(0).isSpace() || content.at(0) == QLatin1Char('='))
        return false;
    const qsizetype dq = content.indexOf(QLatin1String(".\""));
    // For ds."Field" the content has 10 characters and dq is 2: the left part is "ds", and 10 - 2
    // - 3 = 5 characters from position 4 give "Field". The minimum of 3 keeps one quote from
    // serving as both the opening and the closing one.
    if (dq > 0 && content.endsWith(QLatin1Char('"')) && content.size() - dq >= 3) {
        t.Kind = Tok::DataRef;
        t.Text = content.left(dq).trimmed();
        t.Text2 = content.mid(dq + 2, content.size() - dq - 3);
    } else {
        if (content.contains(QLatin1Char('"')))
            return false;
        t.Kind = Tok::VarRef;
        t.Text = content.trimmed();
    }
    Advance(p - FPos + 1);
    return true;
}

Token Lexer::Next() {
    Token t;
    SkipBlanks(t);
    // Returns before FLastKind is updated, as the other error exits do, so those two fields
    // describe the last valid token.
    if (t.Kind == Tok::Error)
        return t;
    t.Line = FLine;
    t.Column = FPos - FLineStart + 1;
    t.Offset = FPos;
    const QChar c = Peek();
    if (c.isNull()) {
        t.Kind = Tok::End;
    } else if (IsIdentStart(c)) {
        // A "#" directly after the name belongs to it unless a digit or "$" follows. In x#13 the
        // name is just x, and #13 starts a string.
        const int start = FPos;
        while (IsIdentChar(Peek()))
            Advance();
        // Page#, TotalPages#, Line#: system variables of memo texts.
        if (Peek() == QLatin1Char('#') && !IsDigit(Peek(1)) && Peek(1) != QLatin1Char('$'))
            Advance();
        t.Text = FText.mid(start, FPos - start);
        t.Lower = t.Text.toLower();
        t.Kind = IsKeyword(t.Lower) ? Tok::Keyword : Tok::Ident;
    } else if (IsDigit(c) || (c == QLatin1Char('$') && IsHex(Peek(1)))) {
        const int start = FPos;
        if (c == QLatin1Char('$')) {
            Advance();
            while (IsHex(Peek()))
                Advance();
            bool ok = false;
            // Sixteen hex digits still fit, and the cast to signed keeps their bits:
            // $FFFFFFFFFFFFFFFF becomes -1. A value over 64 bits is an error.
            const quint64 v = FText.mid(start + 1, FPos - start - 1).toULongLong(&ok, 16);
            if (!ok) {
                t.Kind = Tok::Error;
                t.Text = QStringLiteral("Numero esadecimale troppo grande");
                return t;
            }
            t.Kind = Tok::Int;
            t.IntValue = static_cast<qint64>(v);
        } else {
            while (IsDigit(Peek()))
                Advance();
            bool real = false;
            // The point is taken only if a digit follows, so 1..5 is read as 1, ".." and 5.
            if (Peek() == QLatin1Char('.') && IsDigit(Peek(1))) {
                real = true;
                Advance();
                while (IsDigit(Peek()))
                    Advance();
            }
            // The "e" counts as an exponent only with a digit behind it or behind its sign.
            // Advance(2) passes "e" with the sign or the first digit, and the loop takes the rest.
            if ((Peek() == QLatin1Char('e') || Peek() == QLatin1Char('E')) &&
                (IsDigit(Peek(1)) ||
                 ((Peek(1) == QLatin1Char('+') || Peek(1) == QLatin1Char('-')) && IsDigit(Peek(2))))) {
                real = true;
                Advance(2);
                while (IsDigit(Peek()))
                    Advance();
            }
            const QString digits = FText.mid(start, FPos - start);
            bool ok = false;
            if (!real) {
                t.IntValue = digits.toLongLong(&ok);
                t.Kind = Tok::Int;
            }
            // A decimal number too large for 64 bits becomes Real: 9223372036854775807 is still
            // Int, but one more is not.
            if (real || !ok) {
                t.RealValue = digits.toDouble(&ok);
                t.Kind = Tok::Real;
            }
        }
        t.Text = FText.mid(start, FPos - start);
    } else if (c == QLatin1Char('\'') ||
               (c == QLatin1Char('#') && (IsDigit(Peek(1)) || Peek(1) == QLatin1Char('$')))) {
        // 'It''s'#13#10'next': adjacent pieces make one string.
        t.Kind = Tok::String;
        // Pieces must touch, as blanks aren't skipped between them: 'a'#13'b' is one string, while
        // 'a' 'b' gives two tokens.
        for (;;) {
            if (Peek() == QLatin1Char('\'')) {
                Advance();
                for (;;) {
                    const QChar ch = Peek();
                    if (ch.isNull() || ch == QLatin1Char('\n')) {
                        t.Kind = Tok::Error;
                        t.Text = QStringLiteral("Stringa non chiusa");
                        return t;
                    }
                    Advance();
                    if (ch == QLatin1Char('\'')) {
                        // Two quotes in a row stand for one quote in the text, and a single one
                        // ends the piece.
                        if (Peek() == QLatin1Char('\'')) {
                            t.Text += QLatin1Char('\'');
                            Advance();
                            continue;
                        }
                        break;
                    }
                    t.Text += ch;
                }
            } else if (Peek() == QLatin1Char('#') && (IsDigit(Peek(1)) || Peek(1) == QLatin1Char('$'))) {
                Advance();
                const int start = FPos;
                bool ok = false;
                uint code = 0;
                if (Peek() == QLatin1Char('$')) {
                    Advance();
                    while (IsHex(Peek()))
                        Advance();
                    code = FText.mid(start + 1, FPos - start - 1).toUInt(&ok, 16);
                } else {
                    while (IsDigit(Peek()))
                        Advance();
                    code = FText.mid(start, FPos - start).toUInt(&ok);
                }
                // A QChar holds 16 bits, so $FFFF is the highest code. "#$" without hex digits
                // ends here as well, because converting an empty text fails.
                if (!ok || code > 0xFFFF) {
                    t.Kind = Tok::Error;
                    t.Text = QStringLiteral("Codice di carattere non valido");
                    return t;
                }
                t.Text += QChar(static_cast<char16_t>(code));
            } else {
                break;
            }
        }
    } else if (c == QLatin1Char('"')) {
        Advance();
        const int start = FPos;
        // There is no escape here: the first double quote ends the string, which must close on its
        // own line.
        while (!Peek().isNull() && Peek() != QLatin1Char('"') && Peek() != QLatin1Char('\n'))
            Advance();
        if (Peek() != QLatin1Char('"')) {
            t.Kind = Tok::Error;
            t.Text = QStringLiteral("Stringa non chiusa");
            return t;
        }
        t.Kind = Tok::DQString;
        t.Text = FText.mid(start, FPos - start);
        Advance();
    } else if (c == QLatin1Char('<') && OperandExpected() && TryReference(t)) {
        // t filled by TryReference
    } else {
        // Pairs are tried before single characters, or ":=" would be split into ":" and "=".
        static const char* const two[] = {":=", "<>", "<=", ">=", ".."};
        t.Kind = Tok::Symbol;
        for (const char* s : two) {
            if (c == QLatin1Char(s[0]) && Peek(1) == QLatin1Char(s[1])) {
                t.Text = QString::fromLatin1(s);
                Advance(2);
                break;
            }
        }
        if (t.Text.isEmpty()) {
            static const QString one = QStringLiteral("+-*/=<>()[],;:.^@");
            if (!one.contains(c)) {
                t.Kind = Tok::Error;
                t.Text = QStringLiteral("Carattere non valido: '%1'").arg(c);
                // The bad character is passed before returning, so a caller that goes on after the
                // error gets the next token and not the same error again.
                Advance();
                return t;
            }
            t.Text = c;
            Advance();
        }
    }
    // Stored for OperandExpected, which reads them when the next token starts with "<".
    FLastKind = t.Kind;
    FLastText = t.Text;
    return t;
}

} // namespace script
