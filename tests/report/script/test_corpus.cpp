// Every script of the sample templates must compile, or fail naming what it lacks.
// The samples live outside the repository: without them the check is skipped.

#include "Script.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// Returns the first candidate that exists, with the environment variable ahead of the fixed
// places. A variable that names a missing directory is passed over without notice, and an empty
// result makes the test skip.
QString CorpusDir() {
    const QString fromEnv = qEnvironmentVariable("QUARNEL_CORPUS_DIR");
    QStringList candidates;
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    candidates << QStringLiteral(QUARNEL_SOURCE_DIR "/../shared/corpus-fr3")
               << QStringLiteral(QUARNEL_SOURCE_DIR "/../../shared/corpus-fr3")
               << QStringLiteral("/work/shared/corpus-fr3");
    for (const QString& c : candidates)
        if (QDir(c).exists())
            return c;
    return QString();
}

// Windows-1252: Latin-1 except for 0x80..0x9F.
QString FromWindows1252(const QByteArray& bytes) {
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Plain char may be signed, so without the cast a byte such as 0x85 would be negative and
        // miss the range test. As unsigned it picks entry 5 of the table, while 0xE9 lies outside
        // the range and maps straight to U+00E9.
        const auto b = static_cast<unsigned char>(ch);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

struct TemplateScript {
    QString Language;
    QString Text;
    // Tells a missing script attribute from an empty one: an empty script is still compiled, a
    // missing one is a failure. A file that cannot be opened also leaves this false.
    bool Found = false;
    QStringList MemoTexts;   // Text and Memo.Text of every object
    QStringList Expressions; // whole-expression attributes: Highlight.Condition, Expression
};

// The script and its language come from the root element, the memo texts and expressions from the
// elements below it.
TemplateScript ReadScript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // UTF-8 has to be tried first because it can fail. The Windows-1252 conversion accepts any
    // byte, so it could not tell that it was the wrong choice. One invalid sequence makes the
    // whole file be decoded again from its bytes.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = FromWindows1252(bytes);
    // The text is already decoded: drop the declaration so its encoding is not applied again.
    if (text.startsWith(QLatin1String("<?xml"))) {
        // Finds where the declaration ends; with "?>" at index 36 the first 38 characters go. If
        // it is not closed, the text stays as it is and the XML reader deals with it.
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0)
            text.remove(0, end + 2);
    }
    QXmlStreamReader xml(text);
    TemplateScript s;
    bool root = true;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (root) {
            s.Language = attrs.value(QLatin1String("ScriptLanguage")).toString();
            s.Text = attrs.value(QLatin1String("ScriptText.Text")).toString();
            s.Found = attrs.hasAttribute(QLatin1String("ScriptText.Text"));
            root = false;
        } else {
            // An element may carry both attributes, and then both texts are collected.
            for (const char* name : {"Text", "Memo.Text"})
                if (attrs.hasAttribute(QLatin1String(name)))
                    s.MemoTexts << attrs.value(QLatin1String(name)).toString();
            // Matching on the ending takes in any attribute whose name ends in Condition, whatever
            // its prefix. Blank values are left out, since there is nothing in them to parse.
            for (const QXmlStreamAttribute& a : attrs)
                if ((a.name().endsWith(QLatin1String("Condition")) ||
                     a.name() == QLatin1String("Expression")) &&
                    !a.value().trimmed().isEmpty())
                    s.Expressions << a.value().toString();
        }
    }
    return s; // a file with data after its root element ends in an XML error here, after the objects
}

// The [expressions] of a memo text, brackets nesting, quotes kept whole.
QStringList MemoExpressions(const QString& text) {
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('['))
            continue;
        int depth = 0;
        // Holds the quote character that is open, or null outside a string. A doubled quote as in
        // 'It''s' closes and reopens at once, so it needs no case of its own.
        QChar quote;
        // Starting at i counts the opening bracket itself: for "[F([5])]" the depth goes 1, 2, 1,
        // 0, and the last step ends the expression.
        for (qsizetype j = i; j < text.size(); ++j) {
            const QChar c = text.at(j);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('[')) {
                ++depth;
            } else if (c == QLatin1Char(']') && --depth == 0) {
                const QString e = text.mid(i + 1, j - i - 1).trimmed();
                if (!e.isEmpty())
                    out << e;
                // Resumes after the closing bracket, so nested brackets are not reported again.
                // With no closing bracket i stays put and the scan goes on from the next
                // character: "[a [b]" still yields "b".
                i = j;
                break;
            }
        }
    }
    return out;
}

TEST(ScriptCorpus, EveryPascalScriptCompiles) {
    const QString dir = CorpusDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "sample templates not available";
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name);
    // A directory that exists but holds no templates fails here instead of passing with nothing
    // checked.
    ASSERT_FALSE(files.isEmpty());
    int compiled = 0, foreign = 0, expressions = 0;
    QStringList failures, badExpressions;
    for (const QString& name : files) {
        const TemplateScript s = ReadScript(dir + QLatin1Char('/') + name);
        if (!s.Found) {
            failures << name + QStringLiteral(": attributo ScriptText.Text non trovato");
            continue;
        }
        TScript script;
        // A template that names no language is taken as Pascal. For other languages the test
        // demands a refusal, and prints the first error as the reason.
        if (!s.Language.isEmpty() &&
            s.Language.compare(QLatin1String("PascalScript"), Qt::CaseInsensitive) != 0) {
            EXPECT_FALSE(script.Compile(s.Text, s.Language));
            std::cout << name.toStdString() << ": " << script.Errors().value(0).Message.toStdString() << "\n";
            ++foreign;
            continue;
        }
        QStringList all = s.Expressions;
        for (const QString& memo : s.MemoTexts)
            all += MemoExpressions(memo);
        {
            // The expressions are checked before the script is compiled. That works because the
            // check just parses, so names that the script declares need not be known yet.
            for (const QString& e : all) {
                ++expressions;
                QString error;
                if (!script.CheckExpression(e, &error))
                    badExpressions << name + QStringLiteral(": ") + error;
            }
        }
        if (!script.Compile(s.Text, s.Language)) {
            failures << name + QStringLiteral(": ") + script.Errors().value(0).Text();
            continue;
        }
        ++compiled;
        // Without a report behind it, running may fail, but only with a message.
        script.SetStepBudget(100000);
        try {
            script.RunMain();
        } catch (const Exception&) {
        }
        for (const QString& routine : script.RoutineNames()) {
            try {
                // Three nulls serve routines of up to three parameters, since surplus arguments
                // are dropped. A routine that needs more raises, which is tolerated like other
                // script errors.
                script.CallRoutine(routine, {Variant(), Variant(), Variant()});
            } catch (const Exception&) {
            }
        }
    }
    std::cout << compiled << " script compilati, " << foreign << " in un altro linguaggio, " << expressions
              << " espressioni di testo\n";
    for (const QString& f : failures + badExpressions)
        std::cout << f.toStdString() << "\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(badExpressions.isEmpty()) << badExpressions.join(QLatin1Char('\n')).toStdString();
}

} // namespace
