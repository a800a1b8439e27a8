// Input that is not a template is refused with a message naming the file and
// the fault; nothing crashes, hangs or grows without bound.

#include "Fr3Format.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds memos one inside the other below the report root, so the deepest element is at level
// depth + 1: Nested(2) is a report holding a memo that holds a memo, three levels in all.
QByteArray Nested(int depth)
{
    QByteArray s = "<TfrxReport>";
    for (int i = 0; i < depth; ++i)
        s += "<TfrxMemoView>";
    for (int i = 0; i < depth; ++i)
        s += "</TfrxMemoView>";
    return s + "</TfrxReport>";
}

// Stops inside the page's start tag, after a space. Each use goes on with attributes and closes
// the tag itself, or leaves it open on purpose in the truncated cases.
const QByteArray kPage = R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport><TfrxReportPage Name="Page1" )";

} // namespace

TEST(Fr3Errors, BadInputRaisesAClearError)
{
    struct Case {
        const char* What;
        QByteArray Bytes;
        const char* Expected; // part of the message
    };
    // 300 well-formed elements, kept for the element limit of 100 further down.
    QByteArray many = "<TfrxReport>";
    for (int i = 0; i < 300; ++i)
        many += "<item/>";
    many += "</TfrxReport>";
    // The binary case gives its length, 11, because the bytes end in three zeros and a plain C
    // string would stop at the first of them.
    const Case cases[] = {
        {"empty", "", "vuoto"},
        {"blank", "  \r\n ", "vuoto"},
        {"not xml", "Questo non è un modello", "riga 1"},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), "riga"},
        {"truncated", kPage + R"(Left="0">)", "finisce prima"},
        {"truncated in a tag", kPage + R"(Left="0)", "riga"},
        {"wrong root", R"(<?xml version="1.0"?><Workbook><Sheet/></Workbook>)", "<Workbook>"},
        {"json", R"({"TfrxReport": 1})", "riga 1"},
        {"huge number", kPage + R"(Width="1e300"/></TfrxReport>)", "Page1.Width"},
        {"not a number", kPage + R"(Height="alto"/></TfrxReport>)", "Page1.Height"},
        {"negative font", kPage + R"(><TfrxMemoView Name="M" Font.Height="-99999999"/></TfrxReportPage></TfrxReport>)", "M.Font.Height"},
        {"absurd columns", kPage + R"(><TfrxMasterData Name="B" Columns="100000"/></TfrxReportPage></TfrxReport>)", "B.Columns"},
        {"deep nesting", Nested(100), "annidati"},
        {"entity declaration",
         R"(<?xml version="1.0"?><!DOCTYPE TfrxReport [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]><TfrxReport Name="&b;"/>)",
         "entità"},
        {"external entity",
         R"(<?xml version="1.0"?><!DOCTYPE TfrxReport [<!ENTITY x SYSTEM "file:///etc/passwd">]><TfrxReport Name="&x;"/>)",
         "entità"},
        {"undeclared entity", R"(<TfrxReport Name="&nbsp;"/>)", "nbsp"},
        {"two roots then garbage", "</TfrxReport>", "riga 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TFr3ReadOptions o;
        // Bytes in memory have no file name, so the message can only quote the one given here.
        o.SourceName = QStringLiteral("prova.fr3");
        TReportDocument doc;
        try {
            // Just ETemplateError is caught: an exception of another type leaves the loop and
            // fails the test, and a normal return reaches the failure on the next line.
            TFr3Reader::ReadBytes(c.Bytes, doc, o);
            ADD_FAILURE() << "no error";
        } catch (const ETemplateError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("\"prova.fr3\""))) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Expected))) << e.what();
        }
        // In the "truncated" case the page's start tag is complete before the fault is met, so a
        // reader filling the document as it goes would leave a page behind.
        EXPECT_TRUE(doc.Pages().empty()); // left as it was
    }

    // Limits on size and element count are checked before the work is done.
    TFr3ReadOptions small;
    small.SourceName = QStringLiteral("grande.fr3");
    small.MaxBytes = 1000;
    TReportDocument doc;
    // Well formed but over 2000 bytes long against a limit of 1000; the padding is blanks, so size
    // is what is wrong with it.
    QByteArray big = kPage + "Left=\"0\"/>" + QByteArray(2000, ' ') + "</TfrxReport>";
    EXPECT_THROW(TFr3Reader::ReadBytes(big, doc, small), ETemplateError);
    // The buffer works on big itself, not on a copy, so big has to outlive it. Read must keep the
    // same limit as ReadBytes.
    QBuffer stream(&big);
    stream.open(QIODevice::ReadOnly);
    EXPECT_THROW(TFr3Reader::Read(stream, doc, small), ETemplateError);
    TFr3ReadOptions few;
    few.MaxElements = 100;
    EXPECT_THROW(TFr3Reader::ReadBytes(many, doc, few), ETemplateError);
    // At the limit of nesting it still reads.
    EXPECT_NO_THROW(TFr3Reader::ReadBytes(Nested(62), doc, {}));
}

TEST(Fr3Errors, FilesThatCannotBeReadNameTheFile)
{
    TReportDocument doc;
    try {
        // A file that can't be opened raises EStreamError, while readable content that is no
        // template raises ETemplateError.
        TFr3Reader::ReadFile(QStringLiteral("/nonexistent/modello.fr3"), doc);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/nonexistent/modello.fr3")));
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An inherited report that names itself as its parent.
    const QString self = dir.filePath(QStringLiteral("self.fr3"));
    QFile f(self);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<inherited ParentReport="self.fr3"><inherited Name="Page1"/></inherited>)");
    // Closing flushes the written bytes to disk; ReadFile opens the file anew and could otherwise
    // find it empty.
    f.close();
    // Following the parent would lead back to the same file without end, so the loop has to be
    // noticed and refused.
    EXPECT_THROW(TFr3Reader::ReadFile(self, doc), ETemplateError);
    // A folder is not a file.
    EXPECT_THROW(TFr3Reader::ReadFile(dir.path(), doc), EStreamError);
}
