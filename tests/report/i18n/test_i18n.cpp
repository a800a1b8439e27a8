/*
 * Checks which text answers for a name, first from the built-in copies and then from an XML table
 * loaded over them. The tests pass streams to LoadFromStream on the shared EngineResources() table
 * and read the result back through Res, Get or DText. Engine names fall back to English and
 * designer names to an Italian copy of their own. Since the table is shared, the fixture empties
 * it after each test, which keeps the tests independent of their order. The last test stands
 * apart: it needs an application object and looks at Qt's own dialog texts.
 */
#include "DesignerTexts.h"
#include "EngineResources.h"
#include "Exception.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

namespace {

// The caller owns the buffer, so the tests wrap it in a unique_ptr. The data goes in before open
// because QBuffer ignores setData while it is open.
QBuffer* Stream(const QByteArray& xml)
{
    auto* buffer = new QBuffer;
    buffer->setData(xml);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

class EngineTexts : public testing::Test {
protected:
    // Runs even when an ASSERT has cut the test short, so a loaded Italian text can't answer in a
    // later test that expects the built-in one.
    void TearDown() override { EngineResources().Clear(); }
};

} // namespace

TEST_F(EngineTexts, ItalianTableFromTheResourceCoversEveryText)
{
    const QString english = EngineResources().Get(QStringLiteral("prvZoomIn"));
    EXPECT_EQ(english, QStringLiteral("Zoom in"));
    QFile table(ItalianTablePath());
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EngineResources().LoadFromStream(table);
    EXPECT_EQ(Res("prvZoomIn"), QStringLiteral("Ingrandisci"));
    EXPECT_EQ(Res("pdfFilter"), QStringLiteral("File PDF (*.pdf)"));
    EXPECT_EQ(Res("pdfOverwrite").arg(QStringLiteral("a.pdf")), QStringLiteral("Il file a.pdf esiste già.\nSostituirlo?"));

    // Every text the engine asks for has its Italian version: none falls back.
    for (const QString& name : TEngineResources::BuiltInNames())
        EXPECT_TRUE(EngineResources().Contains(name)) << name.toStdString();
    // The table holds the engine's texts and the designer's, nothing else.
    EXPECT_EQ(EngineResources().Count(), TEngineResources::BuiltInNames().size() + DesignerTextNames().size());
}

TEST_F(EngineTexts, TheDesignerTakesItsTextsFromTheTableAndFallsBackToItsOwn)
{
    const QStringList names = DesignerTextNames();
    // A floor, so that an empty or badly cut list can't let the loops below pass without checking
    // anything.
    ASSERT_GT(names.size(), 50);
    // Without a table the designer's own Italian texts answer.
    std::map<QString, QString> own;
    for (const QString& name : names) {
        EXPECT_TRUE(name.startsWith(QLatin1String("dsg"))) << name.toStdString();
        own[name] = DText(name.toLatin1().constData());
        // DText answers an unknown name with the name itself, so equality here would mean the
        // designer has no text for it.
        EXPECT_NE(own[name], name) << name.toStdString();
    }
    EXPECT_EQ(DText("dsgSaveQuestion"), QStringLiteral("Salvare le modifiche al modello?"));
    EXPECT_EQ(DText("dsgSconosciuto"), QStringLiteral("dsgSconosciuto"));

    QFile table(ItalianTablePath());
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EngineResources().LoadFromStream(table);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(EngineResources().Contains(name));
        // The same text as the designer's copy: ampersands, quotes and accents survive the XML.
        EXPECT_EQ(EngineResources().Get(name), own[name]);
        EXPECT_EQ(DText(name.toLatin1().constData()), EngineResources().Get(name));
    }
    EXPECT_EQ(DText("dsgFileMenu"), QStringLiteral("&File"));
    EXPECT_EQ(DText("dsgBndPageFooter"), QString::fromUtf8("Piè di pagina"));
    EXPECT_EQ(DText("dsgPictureError").arg(QStringLiteral("a.png")), QStringLiteral("Impossibile leggere l'immagine \"a.png\""));

    // What the loaded table says wins over the designer's copy.
    std::unique_ptr<QBuffer> s(Stream(R"(<Resources><Item Name="dsgTitle" Text="Disegno &amp; stampa"/></Resources>)"));
    // Loaded on top of the full table, with no Clear between the two.
    EngineResources().LoadFromStream(*s);
    EXPECT_EQ(DText("dsgTitle"), QStringLiteral("Disegno & stampa"));
}

TEST_F(EngineTexts, LoadedItemsReplaceOnlyTheirOwnNames)
{
    std::unique_ptr<QBuffer> s(Stream(R"(<?xml version="1.0" encoding="utf-8"?>
<Resources><Item Name="prvFind" Text="Cerca"/><Item Name="nuovo" Text="riga 1&#10;riga 2"/></Resources>)"));
    // The line break in "nuovo" is written as a character reference because an XML parser turns a
    // raw one inside an attribute into a space.
    EngineResources().LoadFromStream(*s);
    EXPECT_EQ(Res("prvFind"), QStringLiteral("Cerca"));
    EXPECT_EQ(Res("nuovo"), QStringLiteral("riga 1\nriga 2"));
    EXPECT_EQ(Res("prvZoomOut"), QStringLiteral("Zoom out")); // built-in
    EXPECT_EQ(Res("sconosciuto"), QStringLiteral("sconosciuto"));
}

TEST_F(EngineTexts, MalformedTablesRaise)
{
    // The three inputs are no document at all, a well-formed one with the wrong root, and one cut
    // off inside a tag.
    for (const char* xml : {"", "<Risorse><Item Name=\"a\" Text=\"b\"/></Risorse>", "<Resources><Item Name=\"a\""}) {
        std::unique_ptr<QBuffer> s(Stream(xml));
        EXPECT_THROW(EngineResources().LoadFromStream(*s), EStreamError) << xml;
    }
    EXPECT_EQ(Res("prvFind"), QStringLiteral("Find")); // nothing half-loaded
}

TEST(QtTranslations, QtDialogsSpeakItalian)
{
    // QCoreApplication keeps a reference to argc and the argv pointer, so these locals are
    // declared first and outlive it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    ASSERT_TRUE(InstallQtItalianTranslations(app));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annulla"));
    EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Stampa"));
}
