#pragma once
// Tokens of the script language. Identifiers and keywords are case-insensitive;
// <dataset."Field"> and <Variable> references are single tokens where an
// operand is expected.

#include <QString>

namespace script {

enum class Tok {
    End,      // end of the text
    Ident,    // Text as written, Lower in lower case
    Keyword,  // Lower holds the keyword
    Int,      // IntValue
    Real,     // RealValue
    String,   // 'text' with #13 codes; Text holds the value
    DQString, // "text" (a field name after dataset.)
    DataRef,  // <dataset."Field">: Text = dataset, Text2 = field
    VarRef,   // <Name>: Text = name
    Symbol,   // Text holds the symbol: + - * / = <> < > <= >= := ( ) [ ] , ; : . .. ^ @
    Error     // Text holds the message
};

struct Token {
    Tok Kind = Tok::End;
    QString Text;
    QString Text2;
    QString Lower;
    qint64 IntValue = 0;
    double RealValue = 0;
    int Line = 1;
    int Column = 1;
    int Offset = 0;

    bool Is(const char* symbol) const { return Kind == Tok::Symbol && Text == QLatin1String(symbol); }
    bool IsKeyword(const char* word) const { return Kind == Tok::Keyword && Lower == QLatin1String(word); }
    QString Describe() const; // for "found ..." in messages
};

class Lexer {
public:
    explicit Lexer(const QString& text);
    Token Next();

private:
    void SkipBlanks(Token& error);
    bool OperandExpected() const;
    bool TryReference(Token& t);
    QChar Peek(int ahead = 0) const;
    void Advance(int count = 1);

    QString FText;
    int FPos = 0;
    int FLine = 1;
    int FLineStart = 0;
    Tok FLastKind = Tok::End;
    QString FLastText;
};

bool IsKeyword(const QString& lower);

} // namespace script
