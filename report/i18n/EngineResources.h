#pragma once
// The engine's string table. Its windows ask it for every text by name; the
// program loads the Italian table at start-up. Names missing from the loaded
// table fall back to the built-in English texts.

#include <QHash>
#include <QString>
#include <QStringList>

class QCoreApplication;
class QIODevice;

class TEngineResources {
public:
    // Reads a table <Resources><Item Name="..." Text="..."/>...</Resources>
    // from the stream's position; its items replace those of the same name.
    // Raises EStreamError when the stream is not such a table.
    void LoadFromStream(QIODevice& stream);
    QString Get(const QString& name) const;
    void Clear(); // back to the built-in texts
    int Count() const { return int(FTexts.size()); }
    bool Contains(const QString& name) const { return FTexts.contains(name); } // loaded, not built in
    static QStringList BuiltInNames();

private:
    QHash<QString, QString> FTexts;
};

TEngineResources& EngineResources();

// Shorthand for the engine's windows.
inline QString Res(const char* name)
{
    return EngineResources().Get(QString::fromLatin1(name));
}

// Resource path of the Italian table compiled into the program.
inline QString ItalianTablePath()
{
    return QStringLiteral(":/lang/italian.xml");
}

// Loads Qt's own Italian texts (standard dialogs, buttons) into the
// application. Answers false when the translation file is not installed.
bool InstallQtItalianTranslations(QCoreApplication& app);
