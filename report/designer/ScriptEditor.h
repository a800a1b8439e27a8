#pragma once
// The template's script: a code editor with Pascal colouring, line numbers in
// the status line, and the messages of the last compile check below it.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QWidget>

class TPascalHighlighter : public QSyntaxHighlighter {
public:
    explicit TPascalHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat FKeyword, FString, FComment, FNumber, FDirective;
};

class TScriptEditor : public QWidget {
    Q_OBJECT
public:
    explicit TScriptEditor(QWidget* parent = nullptr);

    QPlainTextEdit* Editor() const { return FEditor; }
    QListWidget* Messages() const { return FMessages; }
    QString Text() const;                 // with CR LF line ends, as templates store it
    void SetText(const QString& text);    // leaves the editor's undo history clean
    // Shows the compile check's messages; the first message's line gets the cursor.
    void ShowMessages(const QStringList& messages, bool ok);
    int CursorLine() const;               // 1-based
    void GoToLine(int line);

    // The line an engine message names ("Riga 3, ..."); 0 when none.
    static int LineOf(const QString& message);

signals:
    void TextEdited();

private:
    QPlainTextEdit* FEditor;
    QListWidget* FMessages;
    bool FSetting = false;
};
