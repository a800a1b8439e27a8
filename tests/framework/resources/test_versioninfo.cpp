/*
 * Tests building a binary version block and looking values up in it. BuildVersionInfo turns a
 * TVersionInfo into nested little-endian blocks, and VerQueryValue walks them by a path with
 * backslashes, returning a pointer into the block and a length. The first tests fix the byte
 * layout and the lookups; the last one cuts and alters the block to check that lengths are tested
 * before anything is read.
 */
#include "VersionInfo.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TVersionInfo FullInfo() {
    TVersionInfo info;
    // The four file version parts are packed in pairs, 1 and 2 giving 0x00010002. The product
    // version is passed already packed.
    info.fixed = MakeFixedFileInfo(1, 2, 3, 4, 0x00050006, 0x00070008, 0x3F, 0x05);
    info.strings = {{QStringLiteral("FileVersion"), QStringLiteral("1.2.3.4")},
                    {QStringLiteral("ProductName"), QStringLiteral("Stampa Quarnel")}};
    // The pair also names the string table, in hex: 041004b0 in the paths below.
    info.translations = {{0x0410, 0x04B0}};
    return info;
}

// Reads at any offset, aligned or not, but without a bounds check: the caller must keep at + 2
// within the array.
quint16 Word(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 Dword(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

TEST(VersionInfo, RootBlockHasTheStandardLayout) {
    const QByteArray block = BuildVersionInfo(FullInfo());
    EXPECT_EQ(Word(block, 0), block.size());
    // The length of the fixed info: 13 fields of 4 bytes.
    EXPECT_EQ(Word(block, 2), 52);
    EXPECT_EQ(Word(block, 4), 0);
    const char16_t key[] = u"VS_VERSION_INFO";
    // The key is 15 letters and a zero, so 16 units of 2 bytes fill offsets 6 to 37. Padding then
    // moves the fixed info to offset 40.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Word(block, 6 + 2 * i), key[i]);
    EXPECT_EQ(Word(block, 38), 0); // padding to 32 bits
    EXPECT_EQ(Dword(block, 40), VS_FFI_SIGNATURE);
    EXPECT_EQ(Dword(block, 44), VS_FFI_STRUCVERSION);
    EXPECT_EQ(Dword(block, 48), 0x00010002u);
    EXPECT_EQ(Dword(block, 52), 0x00030004u);
    EXPECT_EQ(Dword(block, 56), 0x00050006u);
    EXPECT_EQ(Dword(block, 60), 0x00070008u);
    EXPECT_EQ(Dword(block, 64), 0x3Fu);
    EXPECT_EQ(Dword(block, 68), 0x05u);
    EXPECT_EQ(block.size() % 4, 0);
}

TEST(VersionInfo, QueryFindsTheFixedInfoAndTheChildren) {
    const QByteArray block = BuildVersionInfo(FullInfo());
    const void* value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(block, QStringLiteral("\\"), &value, &len));
    EXPECT_EQ(len, 52u);
    // The result points into the block and is no copy, so the block must outlive it.
    EXPECT_EQ(static_cast<const char*>(value), block.constData() + 40);
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileFlags, 0x05u);

    ASSERT_TRUE(VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), &value, &len));
    EXPECT_EQ(len, 4u);
    // The words 0x0410 and 0x04B0 lie in this order in memory, so read as one little-endian number
    // the second becomes the upper half.
    EXPECT_EQ(qFromLittleEndian<quint32>(value), 0x04B00410u);

    ASSERT_TRUE(VerQueryValue(block, QStringLiteral("\\StringFileInfo\\041004b0\\ProductName"), &value, &len));
    EXPECT_EQ(len, 15u); // characters with the NUL
    EXPECT_EQ(QString::fromUtf16(static_cast<const char16_t*>(value)), QStringLiteral("Stampa Quarnel"));
    EXPECT_FALSE(VerQueryValue(block, QStringLiteral("\\StringFileInfo\\041004b0\\Comments"), &value, &len));

    TVersionInfo bare;
    bare.hasFixed = false;
    EXPECT_FALSE(VerQueryValue(BuildVersionInfo(bare), QStringLiteral("\\"), &value, &len));
}

// Exactly sized copies: reading past the end would show under the address sanitizer.
bool QueryCopy(const QByteArray& bytes, const QString& sub) {
    // At least one byte is allocated, so the empty cut has a buffer too. The view made from it
    // does not copy, so VerQueryValue reads this very buffer.
    std::unique_ptr<char[]> copy(new char[static_cast<std::size_t>(std::max<qsizetype>(bytes.size(), 1))]);
    std::memcpy(copy.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const QByteArray view = QByteArray::fromRawData(copy.get(), bytes.size());
    const void* value = nullptr;
    std::uint32_t len = 0;
    return VerQueryValue(view, sub, &value, &len);
}

TEST(VersionInfo, DamagedBlocksFailWithoutReadingPastTheEnd) {
    const QByteArray block = BuildVersionInfo(FullInfo());
    const QString paths[] = {QStringLiteral("\\"), QStringLiteral("\\VarFileInfo\\Translation"),
                             QStringLiteral("\\StringFileInfo\\041004B0\\FileVersion")};
    // Each cut is shorter than the length stored in the root, so even paths whose data is still
    // complete must fail.
    for (qsizetype n = 0; n < block.size(); ++n)
        for (const QString& p : paths)
            EXPECT_FALSE(QueryCopy(block.left(n), p)) << n << " " << p.toStdString();

    // A root that claims more than the block holds, or a value longer than the root.
    QByteArray tooLong = block;
    qToLittleEndian<quint16>(static_cast<quint16>(block.size() + 4), tooLong.data());
    EXPECT_FALSE(QueryCopy(tooLong, paths[0]));
    QByteArray shortRoot = block;
    // The root needs at least 40 + 52 = 92 bytes to hold the fixed info, so 60 is too short.
    qToLittleEndian<quint16>(60, shortRoot.data());
    EXPECT_FALSE(QueryCopy(shortRoot, paths[0]));
    QByteArray shortValue = block;
    qToLittleEndian<quint16>(40, shortValue.data() + 2);
    EXPECT_FALSE(QueryCopy(shortValue, paths[0]));
    QByteArray wrongKey = block;
    // Offset 6 holds the first letter of the root key.
    wrongKey[6] = 'X';
    EXPECT_FALSE(QueryCopy(wrongKey, paths[0]));
    // A child whose length runs past its parent.
    QByteArray badChild = block;
    // The first child starts where the fixed info ends, 40 + 52 = 92, and begins with its own
    // length.
    qToLittleEndian<quint16>(0xFFF0, badChild.data() + 92);
    EXPECT_FALSE(QueryCopy(badChild, paths[1]));
    EXPECT_TRUE(QueryCopy(badChild, paths[0])); // the root itself is intact
    // Random damage never crashes.
    for (qsizetype at = 0; at < block.size(); ++at) {
        QByteArray damaged = block;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        for (const QString& p : paths)
            (void)QueryCopy(damaged, p);
    }
}

} // namespace
