/*
 * Exercises the in-memory table through its whole cycle: define fields, activate, append, set
 * values, post, read back, close. The fixture's fields write to the record being appended and also
 * read the record under the cursor, while Cell(row, column) reads posted records by zero-based
 * index. The tests also fix what is refused in each state, how values convert or are cut, and that
 * null stays distinct from empty text.
 */
#include "Exception.h"
#include "MemTable.h"

#include <gtest/gtest.h>

namespace {

// A small card-like table: a long text, a short text, an integer.
class MemTableTest : public ::testing::Test {
protected:
    // The order of the AddField calls gives the column numbers used in the tests: 0 for the title,
    // 1 for the cell, 2 for the number. The table is still inactive here, as AddField raises on an
    // active one.
    void SetUp() override {
        title = table.AddField(QStringLiteral("Title"), TFieldType::WideString, 64);
        cell = table.AddField(QStringLiteral("R1C1"), TFieldType::WideString, 2);
        num = table.AddField(QStringLiteral("Num"), TFieldType::Integer);
    }
    // Needs an active table. It leaves the R1C1 field unset, so column 1 of each record added this
    // way is null.
    void AppendRecord(const QString& t, int n) {
        table.Append();
        title->SetAsString(t);
        num->SetAsInteger(n);
        table.Post();
    }
    TMemTable table;
    TMemField* title = nullptr;
    TMemField* cell = nullptr;
    TMemField* num = nullptr;
};

TEST_F(MemTableTest, RecordsStayInAppendOrderWithNullCells) {
    table.SetActive(true);
    // Unsorted titles with a duplicate, so any sorting or merging of records would show up in the
    // rows below.
    AppendRecord(QStringLiteral("zeta"), 3);
    AppendRecord(QStringLiteral("alfa"), 1);
    AppendRecord(QStringLiteral("zeta"), 2);
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.Cell(0, 0).toString(), QStringLiteral("zeta"));
    EXPECT_EQ(table.Cell(1, 0).toString(), QStringLiteral("alfa"));
    EXPECT_EQ(table.Cell(2, 0).toString(), QStringLiteral("zeta"));
    EXPECT_EQ(table.Cell(0, 2).toInt(), 3);
    EXPECT_EQ(table.Cell(1, 2).toInt(), 1);
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(table.CellIsNull(r, 1));
        EXPECT_TRUE(VarIsNull(table.Cell(r, 1)));
        EXPECT_FALSE(table.CellIsNull(r, 0));
    }
}

TEST_F(MemTableTest, TextCellsKeepEveryShapeExactly) {
    // Includes a null QString, texts holding a zero character, which must not end the text early,
    // and a character outside the 16-bit range that takes two QChars.
    const QString shapes[] = {QString(), QStringLiteral("7"), QStringLiteral("42"), QStringLiteral("àè"),
                              QString(QChar(0)), QStringLiteral("a") + QChar(0), QStringLiteral("tre"),
                              QStringLiteral("Società «Ü»"), QString::fromUtf8("\xF0\x9F\x8E\xB2")};
    table.SetActive(true);
    for (const QString& s : shapes) {
        table.Append();
        title->SetAsString(s);
        table.Post();
    }
    for (int r = 0; r < static_cast<int>(std::size(shapes)); ++r) {
        EXPECT_FALSE(table.CellIsNull(r, 0)) << r; // an empty text is a text, not null
        EXPECT_EQ(table.Cell(r, 0).toString(), shapes[r]) << r;
    }
}

TEST_F(MemTableTest, FieldSettersConvertAndCut) {
    table.SetActive(true);
    table.Append();
    cell->SetAsInteger(7);
    EXPECT_EQ(cell->AsString(), QStringLiteral("7"));
    cell->SetAsInteger(90);
    EXPECT_EQ(cell->Value(), Variant(QStringLiteral("90")));
    // The field is two characters wide: a longer text is cut without an error, while "90" above
    // just fits.
    cell->SetAsString(QStringLiteral("123"));
    EXPECT_EQ(cell->AsString(), QStringLiteral("12"));
    title->SetAsString(QString(70, QLatin1Char('x')));
    EXPECT_EQ(title->AsString(), QString(64, QLatin1Char('x')));
    num->SetAsString(QStringLiteral(" -15 "));
    EXPECT_EQ(num->AsInteger(), -15);
    EXPECT_EQ(num->Value(), Variant(-15));
    // An empty text sets an integer field to null, unlike a text field, where it stays a text.
    // Reading the null as an integer gives 0.
    num->SetAsString(QString());
    EXPECT_TRUE(num->IsNull());
    EXPECT_EQ(num->AsInteger(), 0);
    EXPECT_EQ(title->AsString().size(), 64);
    // No partial parsing: "12abc" does not become 12, nor "1.5" 1. 2147483648 is one above the
    // largest 32-bit integer.
    for (const char* bad : {"tre", "1.5", "2147483648", "12abc"})
        EXPECT_THROW(num->SetAsString(QString::fromLatin1(bad)), EConvertError) << bad;
    title->SetAsString(QStringLiteral("uno"));
    EXPECT_THROW(title->AsInteger(), EConvertError);
    // Written as a subtraction because 2147483648 does not fit in an int, so negating that literal
    // would not give an int.
    num->SetAsInteger(-2147483647 - 1);
    table.Post();
    EXPECT_EQ(table.Cell(0, 2).toInt(), -2147483647 - 1);
    EXPECT_EQ(table.Cell(0, 1).toString(), QStringLiteral("12"));
    EXPECT_EQ(table.Cell(0, 0).toString(), QStringLiteral("uno"));
}

TEST_F(MemTableTest, ClosingDiscardsEveryRecordAndReopensEmpty) {
    table.SetActive(true);
    AppendRecord(QStringLiteral("uno"), 1);
    // Left unposted on purpose: closing must drop the pending record together with the posted one,
    // and reopening must not resume the edit.
    table.Append();
    title->SetAsString(QStringLiteral("non registrato"));
    table.SetActive(false);
    EXPECT_FALSE(table.Active());
    table.SetActive(true);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_FALSE(table.Editing());
    EXPECT_EQ(table.FieldCount(), 3);
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.RecNo(), -1);
    AppendRecord(QStringLiteral("due"), 2);
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.Cell(0, 0).toString(), QStringLiteral("due"));
}

TEST_F(MemTableTest, AppendWhileEditingPostsThePendingRecord) {
    table.SetActive(true);
    table.Append();
    num->SetAsInteger(5);
    // No Post comes before this second Append, so the value 5 found in row 0 below shows that
    // Append itself posted the first record.
    table.Append();
    EXPECT_TRUE(num->IsNull()); // the new record starts null
    table.Post();
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Cell(0, 2).toInt(), 5);
    EXPECT_TRUE(table.CellIsNull(1, 2));
}

TEST_F(MemTableTest, MisuseRaises) {
    // The table is still inactive here; after activation Post and the setters keep raising until
    // Append opens a record.
    EXPECT_THROW(table.Append(), Exception);
    EXPECT_THROW(table.Post(), Exception);
    table.SetActive(true);
    EXPECT_THROW(table.Post(), Exception);
    EXPECT_THROW(num->SetAsInteger(1), Exception);
    EXPECT_THROW(title->SetAsString(QStringLiteral("x")), Exception);
    EXPECT_THROW(table.AddField(QStringLiteral("Extra"), TFieldType::Integer), Exception);
    EXPECT_THROW(table.Cell(0, 0), Exception);
    AppendRecord(QStringLiteral("uno"), 1);
    EXPECT_THROW(num->SetAsInteger(2), Exception); // posted: no longer editable
    // With one record and three fields, the valid indexes are row 0 and columns 0 to 2.
    EXPECT_THROW(table.Cell(1, 0), Exception);
    EXPECT_THROW(table.Cell(0, 3), Exception);
    table.SetActive(false);
    // The table is closed first, so the clash with "Num" is the only reason left to refuse; the
    // next line shows that a new name is accepted in this state.
    EXPECT_THROW(table.AddField(QStringLiteral("num"), TFieldType::Integer), Exception); // names ignore case
    EXPECT_NO_THROW(table.AddField(QStringLiteral("Extra"), TFieldType::Integer));
}

TEST_F(MemTableTest, CursorWalksThePostedRecords) {
    EXPECT_EQ(table.FindField(QStringLiteral("num")), num);
    EXPECT_EQ(table.FindField(QStringLiteral("nope")), nullptr);
    table.SetActive(true);
    for (int i = 1; i <= 3; ++i)
        AppendRecord(QStringLiteral("t%1").arg(i), i * 10);
    std::vector<int> seen;
    // The field object follows the cursor, so the same pointer yields 10, 20 and 30 in turn. Eof
    // becomes true only after Next leaves the last record, and RecNo counts from 0.
    for (table.First(); !table.Eof(); table.Next()) {
        seen.push_back(num->AsInteger());
        EXPECT_EQ(table.RecNo(), static_cast<int>(seen.size()) - 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
}

TEST(MemTable, ManyRecordsAcrossStorageBlocks) {
    TMemTable table;
    std::vector<TMemField*> cells;
    for (int i = 0; i < 40; ++i)
        cells.push_back(table.AddField(QStringLiteral("C%1").arg(i), TFieldType::WideString, 2));
    TMemField* n = table.AddField(QStringLiteral("Num"), TFieldType::Integer);
    table.SetActive(true);
    const int count = 2000;
    for (int r = 0; r < count; ++r) {
        table.Append();
        // Each record fills one text column and leaves the other 39 null. The value stays within 1
        // to 90, so it fits the two-character width: record 95 puts "6" in column 15.
        cells[static_cast<std::size_t>(r % 40)]->SetAsInteger(r % 90 + 1);
        n->SetAsInteger(r);
        table.Post();
    }
    ASSERT_EQ(table.RecordCount(), count);
    for (int r = 0; r < count; ++r) {
        // Column 40 is the integer field, added after the 40 text columns. ASSERT stops at the
        // first mismatch instead of reporting up to 82000 of them.
        ASSERT_EQ(table.Cell(r, 40).toInt(), r);
        for (int c = 0; c < 40; ++c) {
            if (c == r % 40)
                ASSERT_EQ(table.Cell(r, c).toString(), QString::number(r % 90 + 1));
            else
                ASSERT_TRUE(table.CellIsNull(r, c));
        }
    }
}

} // namespace
