/*
 * Lays out a tree of version blocks as little-endian bytes and walks such bytes to find one value.
 * Building goes from the leaves up, since a block's length covers its children and they must be
 * finished first. The query goes from the root down: ReadBlock checks one header against the end
 * of its parent, and VerQueryValue descends one path part at a time. Both sides must agree on
 * padding and on the unit of the value length, which is characters for type 1 and bytes otherwise.
 */
#include "VersionInfo.h"

#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace {

// Three 16-bit fields: length, value length and type. The key starts right after them.
constexpr qsizetype HeaderSize = 6;

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays 40.
qsizetype Align4(qsizetype n) { return (n + 3) & ~qsizetype(3); }

void PutWord(QByteArray& out, qsizetype at, std::uint16_t w) { qToLittleEndian<quint16>(w, out.data() + at); }

// Counts from the start of this block. That agrees with offsets in the whole buffer because Block
// places each child on a multiple of four.
void Pad(QByteArray& out) {
    while (out.size() % 4)
        out.append('\0');
}

// Expects the header to be in out already, since its 6 bytes count towards the padding:
// "Translation" takes 6 + 22 + 2 = 30 bytes and is padded to 32.
void AppendKey(QByteArray& out, const QString& key) {
    for (const QChar c : key) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    out.append(2, '\0');
    Pad(out);
}

// One block: header, key, value, then the children, each starting on 32 bits.
QByteArray Block(const QString& key, std::uint16_t type, const QByteArray& value, std::uint16_t valueLength,
                 const std::vector<QByteArray>& children) {
    // The header is reserved as zeros and filled in last, when the total size is known.
    QByteArray out(HeaderSize, '\0');
    AppendKey(out, key);
    out.append(value);
    for (const QByteArray& child : children) {
        // Padding goes before a child and never after the last one, so the length excludes it and
        // the reader has to round up to reach the next sibling.
        Pad(out);
        out.append(child);
    }
    PutWord(out, 0, static_cast<std::uint16_t>(out.size()));
    PutWord(out, 2, valueLength);
    PutWord(out, 4, type);
    return out;
}

// Ends with the NUL but adds no padding, so "1.0" gives exactly 8 bytes.
QByteArray Utf16z(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    out.append(2, '\0');
    return out;
}

// A parsed header. Its positions are offsets into the whole buffer, not into the block.
struct Span {
    qsizetype start;
    qsizetype length; // wLength
    qsizetype valueStart;
    std::uint16_t valueLength;
    std::uint16_t type;
    QString key;
};

// Reads the block header at start, inside [start, limit); false when it does not fit.
bool ReadBlock(const QByteArray& data, qsizetype start, qsizetype limit, Span* span) {
    if (start < 0 || limit > data.size() || start + HeaderSize > limit)
        return false;
    const char* p = data.constData();
    span->start = start;
    span->length = qFromLittleEndian<quint16>(p + start);
    span->valueLength = qFromLittleEndian<quint16>(p + start + 2);
    span->type = qFromLittleEndian<quint16>(p + start + 4);
    // The smallest block is a header and the NUL of an empty key, 8 bytes. This minimum also
    // guarantees that the sibling loop in VerQueryValue moves forward; a length of 0 would keep it
    // in place.
    if (span->length < HeaderSize + 2 || start + span->length > limit)
        return false;
    const qsizetype end = start + span->length;
    span->key.clear();
    qsizetype at = start + HeaderSize;
    for (;; at += 2) {
        // A key with no NUL inside its own block is refused.
        if (at + 2 > end)
            return false;
        const quint16 c = qFromLittleEndian<quint16>(p + at);
        if (c == 0)
            break;
        span->key.append(QChar(static_cast<char16_t>(c)));
    }
    // Here at is the offset of the NUL. For the root key of 15 characters that is 6 + 30 = 36, so
    // the value starts at 38 rounded up to 40.
    span->valueStart = Align4(at + 2);
    const qsizetype valueBytes = span->type == 1 ? qsizetype(span->valueLength) * 2 : span->valueLength;
    // Applies to blocks without a value too: the padded key must lie inside the length, as
    // AppendKey leaves it.
    if (span->valueStart + valueBytes > end)
        return false;
    return true;
}

// Must follow the same rule as the check in ReadBlock, because it decides where the first child is
// looked for.
qsizetype ValueBytes(const Span& s) { return s.type == 1 ? qsizetype(s.valueLength) * 2 : s.valueLength; }

} // namespace

VS_FIXEDFILEINFO MakeFixedFileInfo(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                   std::uint16_t build, std::uint32_t productMS, std::uint32_t productLS,
                                   std::uint32_t flagsMask, std::uint32_t flags) {
    // Zeroing covers the subtype and both date fields, which are not set below.
    VS_FIXEDFILEINFO f{};
    f.dwSignature = VS_FFI_SIGNATURE;
    f.dwStrucVersion = VS_FFI_STRUCVERSION;
    // The high half holds the first number: version 2.5 becomes 0x00020005.
    f.dwFileVersionMS = (std::uint32_t(major) << 16) | minor;
    f.dwFileVersionLS = (std::uint32_t(release) << 16) | build;
    f.dwProductVersionMS = productMS;
    f.dwProductVersionLS = productLS;
    f.dwFileFlagsMask = flagsMask;
    f.dwFileFlags = flags;
    f.dwFileOS = VOS_UNKNOWN;
    f.dwFileType = VFT_APP;
    return f;
}

QByteArray BuildVersionInfo(const TVersionInfo& info) {
    QByteArray fixed;
    if (info.hasFixed) {
        // Listed in the order of the struct and written one by one, so the 52 bytes are
        // little-endian on any machine.
        const std::uint32_t words[13] = {info.fixed.dwSignature,        info.fixed.dwStrucVersion,
                                         info.fixed.dwFileVersionMS,    info.fixed.dwFileVersionLS,
                                         info.fixed.dwProductVersionMS, info.fixed.dwProductVersionLS,
                                         info.fixed.dwFileFlagsMask,    info.fixed.dwFileFlags,
                                         info.fixed.dwFileOS,           info.fixed.dwFileType,
                                         info.fixed.dwFileSubtype,      info.fixed.dwFileDateMS,
                                         info.fixed.dwFileDateLS};
        fixed.resize(sizeof words);
        for (int i = 0; i < 13; ++i)
            qToLittleEndian<quint32>(words[i], fixed.data() + 4 * i);
    }
    std::vector<QByteArray> children;
    if (!info.strings.empty()) {
        std::vector<QByteArray> strings;
        // The length counts characters with the NUL: "1.0" gives 4 for 8 bytes.
        for (const auto& [name, value] : info.strings)
            strings.push_back(Block(name, 1, Utf16z(value), static_cast<std::uint16_t>(value.size() + 1), {}));
        children.push_back(
            Block(QStringLiteral("StringFileInfo"), 1, {}, 0, {Block(info.stringTable, 1, {}, 0, strings)}));
    }
    if (!info.translations.empty()) {
        QByteArray pairs;
        for (const auto& [lang, codePage] : info.translations) {
            // Four bytes per pair, language first: 0x0410 with 0x04B0 becomes 10 04 B0 04. The
            // block is binary, so two pairs give a value length of 8.
            QByteArray two(4, '\0');
            qToLittleEndian<quint16>(lang, two.data());
            qToLittleEndian<quint16>(codePage, two.data() + 2);
            pairs.append(two);
        }
        children.push_back(Block(QStringLiteral("VarFileInfo"), 1, {}, 0,
                                 {Block(QStringLiteral("Translation"), 0, pairs,
                                        static_cast<std::uint16_t>(pairs.size()), {})}));
    }
    return Block(QStringLiteral("VS_VERSION_INFO"), 0, fixed, static_cast<std::uint16_t>(fixed.size()), children);
}

bool VerQueryValue(const QByteArray& block, const QString& subBlock, const void** buffer, std::uint32_t* len) {
    Span span{};
    if (!ReadBlock(block, 0, block.size(), &span) || span.key != QLatin1String("VS_VERSION_INFO"))
        return false;
    // Empty parts are dropped, so "\" and an empty path both mean the root, and a leading
    // backslash is optional.
    const QStringList parts = subBlock.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    // Only the root query needs the fixed part; a block built without it can still be searched for
    // strings.
    if (parts.isEmpty() && span.valueLength < sizeof(VS_FIXEDFILEINFO))
        return false;
    for (const QString& part : parts) {
        // Children follow the value, each on 32 bits, inside the parent.
        const qsizetype end = span.start + span.length;
        // With a 52-byte root value at 40, the first child is read at 92.
        qsizetype at = Align4(span.valueStart + ValueBytes(span));
        bool found = false;
        Span child{};
        while (at < end) {
            // A damaged sibling ahead of the wanted one fails the whole query, as its length
            // cannot be used to step over it.
            if (!ReadBlock(block, at, end, &child))
                return false;
            if (child.key.compare(part, Qt::CaseInsensitive) == 0) {
                found = true;
                break;
            }
            at = Align4(child.start + child.length);
        }
        if (!found)
            return false;
        // The match becomes the parent, and its own end limits the next level.
        span = child;
    }
    // Either output may be null, for instance just to test whether a value exists. The pointer is
    // good only while the caller keeps block alive and unchanged.
    if (buffer)
        *buffer = block.constData() + span.valueStart;
    if (len)
        *len = span.valueLength;
    return true;
}
