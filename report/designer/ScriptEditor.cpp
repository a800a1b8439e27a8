/*
 * Provides the script editing widget: a plain text editor above a message list, with a highlighter
 * attached to the editor's document. Text enters through SetText and leaves through Text, which
 * convert between CR LF outside and the editor's single newlines. FSetting separates loading from
 * typing, so TextEdited reports just the user's changes. Messages lead back to the code through
 * LineOf, which finds the line number, and GoToLine, which selects that line.
 */
#include "ScriptEditor.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QVBoxLayout>

TPascalHighlighter::TPascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document)
{
    FKeyword.setForeground(QColor(0, 0, 140));
    FKeyword.setFontWeight(QFont::Bold);
    FString.setForeground(QColor(0, 120, 0));
    FComment.setForeground(QColor(120, 120, 120));
    FComment.setFontItalic(true);
    FNumber.setForeground(QColor(160, 0, 160));
    FDirective.setForeground(QColor(140, 80, 0));
}

void TPascalHighlighter::highlightBlock(const QString& text)
{
    // Static, so the pattern is compiled once and not for each line highlighted.
    static const QRegularExpression keywords(
        QStringLiteral("\\b(and|array|begin|case|const|div|do|downto|else|end|except|finally|for|function|if|in|"
                       "mod|nil|not|of|or|procedure|program|record|repeat|shl|shr|then|to|try|type|until|uses|var|"
                       "while|with|xor|true|false|result|exit|break|continue)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches whole numbers, decimals such as 3.14 and hex such as $1F. The word boundary keeps
    // the digit in x1 uncoloured.
    static const QRegularExpression numbers(QStringLiteral("\\b\\d+(\\.\\d+)?\\b|\\$[0-9A-Fa-f]+"));
    for (auto it = keywords.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), FKeyword);
    }
    for (auto it = numbers.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        setFormat(int(m.capturedStart()), int(m.capturedLength()), FNumber);
    }
    // Strings and comments last: they win over words inside them. State 1 = inside { },
    // state 2 = inside (* *), carried over lines.
    int i = 0;
    // The first block has no predecessor and gets -1, which counts as state 0.
    int state = previousBlockState() > 0 ? previousBlockState() : 0;
    const int n = int(text.size());
    while (i < n) {
        if (state == 1 || state == 2) {
            const int end = state == 1 ? int(text.indexOf(QLatin1Char('}'), i)) : int(text.indexOf(QLatin1String("*)"), i));
            // Includes the closing mark, one character for } and two for *). With no closing mark
            // the comment runs to the line's end and the state is kept for the next line. For "x {
            // a" the brace at 2 sets state 1, characters 2 to 4 turn grey, and the next line
            // starts inside the comment.
            const int stop = end < 0 ? n : end + (state == 1 ? 1 : 2);
            setFormat(i, stop - i, FComment);
            if (end < 0)
                break;
            i = stop;
            state = 0;
            continue;
        }
        const QChar c = text[i];
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && text[j] != QLatin1Char('\''))
                ++j;
            // An unclosed string ends with the line: j stops at n, the length is capped there, and
            // no state is carried over.
            setFormat(i, std::min(n, j + 1) - i, FString);
            i = j + 1;
        } else if (text.mid(i, 2) == QLatin1String("//")) {
            setFormat(i, n - i, FComment);
            break;
        } else if (c == QLatin1Char('{')) {
            // i stays on the brace, so the next pass colours the comment from its opening mark.
            state = 1;
            // {$ opens a directive, which has its own colour. If it isn't closed on this line, the
            // following lines continue as an ordinary comment through state 1.
            if (i + 1 < n && text[i + 1] == QLatin1Char('$')) {
                const int end = int(text.indexOf(QLatin1Char('}'), i));
                const int stop = end < 0 ? n : end + 1;
                setFormat(i, stop - i, FDirective);
                i = stop;
                state = end < 0 ? 1 : 0;
                continue;
            }
        } else if (text.mid(i, 2) == QLatin1String("(*")) {
            state = 2;
        } else {
            ++i;
        }
    }
    // Qt highlights the next block again when this value changes, which is how opening or closing
    // a comment recolours the lines below.
    setCurrentBlockState(state);
}

TScriptEditor::TScriptEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Vertical, this);
    FEditor = new QPlainTextEdit(split);
    FEditor->setObjectName(QStringLiteral("scriptText"));
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Owned by the document, so no pointer is kept.
    new TPascalHighlighter(FEditor->document());
    FMessages = new QListWidget(split);
    FMessages->setObjectName(QStringLiteral("scriptMessages"));
    split->setStretchFactor(0, 5);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    connect(FEditor, &QPlainTextEdit::textChanged, this, [this] {
        // setPlainText in SetText emits textChanged as well; the flag keeps that from being
        // reported as an edit.
        if (!FSetting)
            emit TextEdited();
    });
    connect(FMessages, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // LineOf gives 0 for a message without a line, which skips the jump.
        if (const int line = LineOf(item->text()))
            GoToLine(line);
    });
}

QString TScriptEditor::Text() const
{
    QString text = FEditor->toPlainText();
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

void TScriptEditor::SetText(const QString& text)
{
    // Setting the same text again would reset the cursor and the undo history, so it is skipped.
    if (Text() == text)
        return;
    FSetting = true;
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FEditor->setPlainText(plain);
    FSetting = false;
}

int TScriptEditor::LineOf(const QString& message)
{
    // Anchored at the start: a line number later in the message doesn't count.
    static const QRegularExpression line(QStringLiteral("^Riga (\\d+)"));
    const auto m = line.match(message);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

void TScriptEditor::ShowMessages(const QStringList& messages, bool ok)
{
    FMessages->clear();
    FMessages->addItems(messages);
    for (int i = 0; i < FMessages->count(); ++i)
        FMessages->item(i)->setForeground(ok ? QColor(0, 110, 0) : QColor(180, 0, 0));
    // Only a failed check moves the cursor, and only if its first message names a line.
    if (!ok && !messages.isEmpty())
        if (const int line = LineOf(messages.front()))
            GoToLine(line);
}

int TScriptEditor::CursorLine() const
{
    // Block numbers start at 0. Wrapping is off, so a block is also one visible line.
    return FEditor->textCursor().blockNumber() + 1;
}

void TScriptEditor::GoToLine(int line)
{
    // A line past the end gives an invalid block, and then cursor and focus stay where they are.
    const QTextBlock block = FEditor->document()->findBlockByNumber(line - 1);
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // Keeping the anchor selects the whole line, which makes it stand out.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    FEditor->setTextCursor(cursor);
    FEditor->setFocus();
}
