/*
 * Emulates a registry on top of one text file in the .reg format. No store is kept between calls:
 * a read loads and parses the entire file, and a write goes through Update, which locks, reloads,
 * changes, serializes and replaces it. A TRegistry object remembers just its access flags, root,
 * the path of the open key and the last open error, so OpenKey must succeed before values can be
 * read or written. Parser and Serialize mirror each other, with value data held as raw
 * little-endian bytes in between. Failures travel as ERegistryException, which the query methods
 * and OpenKey turn into a false or empty result.
 */
#include "Registry.h"

#include "Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Written as the first line and demanded by the parser as the first line that is neither blank nor
// a comment.
const char* const Header = "Windows Registry Editor Version 5.00";
const QString RootName = QStringLiteral("HKEY_CURRENT_USER");
constexpr int LockTimeoutMs = 10000;

// Guards the override path alone; access to the store file itself is serialized by the lock file
// in Update.
std::mutex& StoreFileMutex() {
    static std::mutex m;
    return m;
}

// An empty path means that no override is set.
QString& StoreFileOverride() {
    static QString path;
    return path;
}

// Type and bytes are kept as they came, even for types this code does not interpret, so rewriting
// the file preserves them.
struct RegValue {
    // Empty for the key's default value, which the file writes as @.
    QString name;
    std::uint32_t type = REG_NONE;
    QByteArray data;
};

struct RegKey {
    QString path; // below the root, as created
    std::vector<RegValue> values;

    // The pointer leads into the vector and is void after a value is added or erased.
    RegValue* Find(const QString& name) {
        for (auto& v : values)
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

// Keys by case-folded path; the root key is the empty path and always exists.
struct RegStore {
    // Map nodes do not move on insertion, which lets the parser hold a pointer to the current key
    // while Ensure adds others. The order also puts the root first and a parent ahead of its
    // children when the file is written.
    std::map<QString, RegKey> keys;

    static QString Fold(const QString& path) { return path.toCaseFolded(); }

    // Looking up the root creates it if needed, which is why this cannot be const. Other missing
    // keys give null.
    RegKey* Find(const QString& path) {
        if (path.isEmpty())
            return &Ensure(path);
        const auto it = keys.find(Fold(path));
        return it == keys.end() ? nullptr : &it->second;
    }

    // Creates the key and every missing parent.
    RegKey& Ensure(const QString& path) {
        // Recurses on the part before the last backslash: A\B\C ensures A\B, which ensures A,
        // where no backslash is left and the recursion ends.
        if (!path.isEmpty()) {
            const int cut = path.lastIndexOf(QLatin1Char('\\'));
            if (cut > 0)
                Ensure(path.left(cut));
        }
        auto& key = keys[Fold(path)];
        // The spelling used at creation stays; opening "SOFTWARE" later does not rename
        // "Software".
        if (key.path.isEmpty())
            key.path = path;
        return key;
    }
};

// Includes the terminating NUL: "A" becomes the bytes 41 00 00 00, and an empty text becomes 00
// 00.
QByteArray Utf16Data(const QString& text) {
    QByteArray data(static_cast<qsizetype>((text.size() + 1) * 2), '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text[i].unicode(), data.data() + 2 * i);
    return data;
}

// Up to the first NUL; an odd last byte is ignored.
QString TextOfData(const QByteArray& data) {
    QString text;
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const quint16 c = qFromLittleEndian<quint16>(data.constData() + i);
        if (c == 0)
            break;
        text.append(QChar(static_cast<char16_t>(c)));
    }
    return text;
}

// A REG_SZ whose data is a well-formed text and one terminating NUL can be written quoted.
bool QuotableString(const RegValue& v, QString* text) {
    // The text is only meaningful when the result is true.
    if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0)
        return false;
    *text = TextOfData(v.data);
    // Encoding the text again exposes what quoting would lose. The bytes 41 00 00 00 42 00 yield
    // "A", whose encoding is 4 bytes and not 6, so they are written as hex. Unpaired surrogates
    // are refused as well, because the UTF-8 file could not carry them.
    return Utf16Data(*text) == v.data && text->isValidUtf16();
}

// The exact inverse of Parser::Quoted. Line breaks must be escaped because the parser splits the
// file into lines before it looks at quotes.
QString Quote(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\': out.append(QLatin1String("\\\\")); break;
        case '"': out.append(QLatin1String("\\\"")); break;
        case '\n': out.append(QLatin1String("\\n")); break;
        case '\r': out.append(QLatin1String("\\r")); break;
        default: out.append(c);
        }
    }
    out.append(QLatin1Char('"'));
    return out;
}

// The start column is the length of the text already on the line. After a prefix of 8 characters,
// 23 bytes with their commas reach column 77, so a backslash ends the line and the rest continues
// indented by two, the new start column.
QString HexBytes(const QByteArray& data, int startColumn) {
    QString out;
    int column = startColumn;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out.append(QLatin1Char(','));
            ++column;
            if (column > 76) {
                out.append(QLatin1String("\\\n  "));
                column = 2;
            }
        }
        out.append(QStringLiteral("%1").arg(static_cast<unsigned char>(data[i]), 2, 16, QLatin1Char('0')));
        column += 2;
    }
    return out;
}

QByteArray Serialize(const RegStore& store) {
    QString out = QString::fromLatin1(Header) + QLatin1String("\n");
    for (const auto& [folded, key] : store.keys) {
        Q_UNUSED(folded);
        out.append(QLatin1String("\n["));
        out.append(key.path.isEmpty() ? RootName : RootName + QLatin1Char('\\') + key.path);
        out.append(QLatin1String("]\n"));
        for (const RegValue& v : key.values) {
            QString line = v.name.isEmpty() ? QStringLiteral("@") : Quote(v.name);
            line.append(QLatin1Char('='));
            QString text;
            // The forms are tried from the most specific to the general one. A REG_DWORD that does
            // not have exactly 4 bytes falls through to the typed hex form, so its odd length
            // survives.
            if (QuotableString(v, &text)) {
                line.append(Quote(text));
            } else if (v.type == REG_DWORD && v.data.size() == 4) {
                line.append(QStringLiteral("dword:%1").arg(qFromLittleEndian<quint32>(v.data.constData()), 8, 16,
                                                            QLatin1Char('0')));
            } else {
                line.append(v.type == REG_BINARY ? QStringLiteral("hex:")
                                                 : QStringLiteral("hex(%1):").arg(v.type, 0, 16));
                line.append(HexBytes(v.data, static_cast<int>(line.size())));
            }
            out.append(line);
            out.append(QLatin1Char('\n'));
        }
    }
    return out.toUtf8();
}

class Parser {
public:
    Parser(const QString& fileName, const QByteArray& content) : FFile(fileName) {
        QByteArray bytes = content;
        // The byte order mark would otherwise stick to the header line and make the comparison
        // fail.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        FLines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (QString& l : FLines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
    }

    // A file with nothing but blank lines and comments yields an empty store, as the header is
    // checked only when some content appears.
    RegStore Parse() {
        RegStore store;
        bool headerSeen = false;
        RegKey* current = nullptr;
        // The line counter is a member because HexData moves it over continuation lines and Fail
        // reports it.
        for (FLine = 0; FLine < FLines.size(); ++FLine) {
            const QString line = FLines[FLine].trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (!headerSeen) {
                if (line != QLatin1String(Header))
                    Fail(QStringLiteral("intestazione mancante"));
                headerSeen = true;
                continue;
            }
            if (line.startsWith(QLatin1Char('['))) {
                if (!line.endsWith(QLatin1Char(']')))
                    Fail(QStringLiteral("chiave non chiusa"));
                current = &store.Ensure(KeyPath(line.mid(1, line.size() - 2)));
                continue;
            }
            if (!current)
                Fail(QStringLiteral("valore fuori da una chiave"));
            RegValue value = ParseValue(line);
            // When a name occurs twice in a key, the later value wins and keeps the earlier one's
            // place. A key section that is repeated adds to the same key in the same way.
            if (RegValue* old = current->Find(value.name))
                *old = std::move(value);
            else
                current->values.push_back(std::move(value));
        }
        return store;
    }

private:
    // Marked noreturn so that the callers need no return value after it. The counter starts at 0,
    // hence the added 1.
    [[noreturn]] void Fail(const QString& why) const {
        throw ERegistryException(QStringLiteral("Il file del registro '%1' non è valido alla riga %2: %3")
                                     .arg(QDir::toNativeSeparators(FFile))
                                     .arg(FLine + 1)
                                     .arg(why));
    }

    // Strips the root name and gives the empty path for the root itself. Another root is an error,
    // and so is a section beginning with a minus sign, since the text must start with the root
    // name.
    QString KeyPath(const QString& full) {
        if (full.compare(RootName, Qt::CaseInsensitive) == 0)
            return QString();
        if (!full.startsWith(RootName + QLatin1Char('\\'), Qt::CaseInsensitive))
            Fail(QStringLiteral("chiave radice non ammessa"));
        const QString path = full.mid(RootName.size() + 1);
        for (const QString& part : path.split(QLatin1Char('\\')))
            if (part.isEmpty())
                Fail(QStringLiteral("nome di chiave vuoto"));
        return path;
    }

    // A quoted text starting at pos; pos ends after the closing quote.
    QString Quoted(const QString& line, qsizetype& pos) {
        if (pos >= line.size() || line[pos] != QLatin1Char('"'))
            Fail(QStringLiteral("virgolette attese"));
        QString out;
        // Starts behind the opening quote. An escape consumes a second character, so an escaped
        // quote does not end the text; running off the line, even right after a backslash, ends in
        // the failure below.
        for (++pos; pos < line.size(); ++pos) {
            const QChar c = line[pos];
            if (c == QLatin1Char('"')) {
                ++pos;
                return out;
            }
            if (c == QLatin1Char('\\')) {
                if (++pos >= line.size())
                    break;
                switch (line[pos].unicode()) {
                case '\\': out.append(QLatin1Char('\\')); break;
                case '"': out.append(QLatin1Char('"')); break;
                case 'n': out.append(QLatin1Char('\n')); break;
                case 'r': out.append(QLatin1Char('\r')); break;
                default: Fail(QStringLiteral("sequenza di escape non valida"));
                }
            } else {
                out.append(c);
            }
        }
        Fail(QStringLiteral("testo non chiuso"));
    }

    // Takes a copy because the continuation lines are joined onto it: "01,02,\" followed by "03"
    // is read as "01,02,03".
    QByteArray HexData(QString text) {
        // A trailing backslash continues the bytes on the next line.
        while (text.endsWith(QLatin1Char('\\'))) {
            text.chop(1);
            if (FLine + 1 >= FLines.size())
                Fail(QStringLiteral("continuazione mancante"));
            text.append(FLines[++FLine].trimmed());
        }
        QByteArray data;
        // Zero bytes are valid data. Without this test the split would deliver one empty part,
        // which is not a hexadecimal byte.
        if (text.trimmed().isEmpty())
            return data;
        for (const QString& part : text.split(QLatin1Char(','))) {
            const QString byte = part.trimmed();
            bool ok = false;
            const uint b = byte.toUInt(&ok, 16);
            if (!ok || byte.size() > 2 || b > 0xFF)
                Fail(QStringLiteral("byte esadecimale non valido '%1'").arg(byte));
            data.append(static_cast<char>(b));
        }
        return data;
    }

    // Expects a name or @, then =, then one of four forms: quoted text, dword, plain hex or hex
    // with a type. Prefixes are matched regardless of case.
    RegValue ParseValue(const QString& line) {
        RegValue v;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@')))
            pos = 1;
        else
            v.name = Quoted(line, pos);
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            Fail(QStringLiteral("'=' atteso"));
        ++pos;
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        const QString rest = line.mid(pos);
        if (rest.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            const QString text = Quoted(rest, p);
            // Only blanks may follow the closing quote, so a comment behind a text value is an
            // error.
            if (!rest.mid(p).trimmed().isEmpty())
                Fail(QStringLiteral("testo in eccesso dopo il valore"));
            v.type = REG_SZ;
            v.data = Utf16Data(text);
        } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString digits = rest.mid(6).trimmed();
            bool ok = false;
            const uint n = digits.toUInt(&ok, 16);
            // Exactly eight digits are required. "dword:0000000a" is stored as the bytes 0a 00 00
            // 00.
            if (!ok || digits.size() != 8)
                Fail(QStringLiteral("valore dword non valido"));
            v.type = REG_DWORD;
            v.data = QByteArray(4, '\0');
            qToLittleEndian<quint32>(n, v.data.data());
        } else if (rest.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
            v.type = REG_BINARY;
            v.data = HexData(rest.mid(4));
        } else if (rest.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
            const qsizetype close = rest.indexOf(QLatin1String("):"));
            bool ok = false;
            // The type digits begin at position 4, so a closing bracket found there means that
            // none were given and ok stays false. For "hex(2):" it is at 5 and the type is 2.
            const uint type = close > 4 ? rest.mid(4, close - 4).toUInt(&ok, 16) : 0;
            if (!ok)
                Fail(QStringLiteral("tipo di valore non valido"));
            v.type = type;
            v.data = HexData(rest.mid(close + 2));
        } else {
            Fail(QStringLiteral("valore non riconosciuto"));
        }
        return v;
    }

    QString FFile;
    QStringList FLines;
    qsizetype FLine = 0;
};

// The store as the file holds it now; a missing file is an empty store.
RegStore Load(const QString& file) {
    // Takes no lock. A reader sees either the old or the new file, because Update replaces it in
    // one step.
    QFile f(file);
    if (!f.exists())
        return RegStore();
    if (!f.open(QIODevice::ReadOnly))
        throw ERegistryException(QStringLiteral("Impossibile aprire il file del registro '%1': %2")
                                     .arg(QDir::toNativeSeparators(file), f.errorString()));
    return Parser(file, f.readAll()).Parse();
}

// Reads the file again under the lock, applies the change and replaces the file.
// The change answers whether there is anything to write.
void Update(const QString& file, const std::function<bool(RegStore&)>& change) {
    const QString native = QDir::toNativeSeparators(file);
    // Comes before the lock, whose file lies in the same folder and could not be created without
    // it.
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        throw ERegistryException(QStringLiteral("Impossibile creare la cartella del registro '%1'").arg(native));
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        throw ERegistryException(QStringLiteral("Il file del registro '%1' è bloccato da un altro programma").arg(native));
    // Must happen after the lock is held; a store loaded earlier could overwrite what another
    // process wrote in the meantime.
    RegStore store = Load(file);
    // Leaves the file untouched, and the lock is released when it goes out of scope.
    if (!change(store))
        return;
    // The bytes go to a temporary file that replaces the real one on commit. If writing fails
    // before that, the old store remains.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw ERegistryException(
            QStringLiteral("Impossibile scrivere il file del registro '%1': %2").arg(native, out.errorString()));
    const QByteArray bytes = Serialize(store);
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw ERegistryException(
            QStringLiteral("Impossibile scrivere il file del registro '%1': %2").arg(native, out.errorString()));
}

// Line breaks are refused because a key takes up a single bracketed line in the file. Backslashes
// need no test, since Resolve has already split at them.
bool ValidKeyName(const QString& part) {
    return !part.isEmpty() && part.size() <= 255 && !part.contains(QLatin1Char('\n')) &&
           !part.contains(QLatin1Char('\r')) && !part.contains(QLatin1Char(']'));
}

} // namespace

TRegistry::TRegistry(std::uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() { CloseKey(); }

// Open objects follow too, as they ask for the path at every access. An empty path removes the
// override.
void TRegistry::SetStoreFile(const QString& path) {
    const std::lock_guard<std::mutex> guard(StoreFileMutex());
    StoreFileOverride() = path;
}

// The override comes first, then the environment variable, then the default location in the user's
// configuration folder.
QString TRegistry::StoreFile() {
    {
        const std::lock_guard<std::mutex> guard(StoreFileMutex());
        if (!StoreFileOverride().isEmpty())
            return StoreFileOverride();
    }
    const QString env = qEnvironmentVariable("QUARNEL_REGISTRY_FILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kestrilo/registry.reg");
}

void TRegistry::SetRootKey(HKEY root) {
    // The open path belongs to the old root, so it must not carry over to the new one.
    CloseKey();
    FRootKey = root;
}

// Empty both for the open root and when no key is open.
QString TRegistry::CurrentPath() const { return FCurrentPath.value_or(QString()); }

// With Software\A open, "B\" resolves to Software\A\B, "\B" to B, and an empty key to Software\A
// itself. Nothing is returned for a root other than HKEY_CURRENT_USER or for an invalid part, such
// as the empty one in "A\\B" with two real backslashes.
std::optional<QString> TRegistry::Resolve(const QString& key) const {
    if (FRootKey != HKEY_CURRENT_USER)
        return std::nullopt;
    QString path = key;
    const bool absolute = path.startsWith(QLatin1Char('\\'));
    if (absolute)
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    if (!path.isEmpty())
        for (const QString& part : path.split(QLatin1Char('\\')))
            if (!ValidKeyName(part))
                return std::nullopt;
    if (!absolute && FCurrentPath && !FCurrentPath->isEmpty())
        path = path.isEmpty() ? *FCurrentPath : *FCurrentPath + QLatin1Char('\\') + path;
    return path;
}

bool TRegistry::OpenKey(const QString& key, bool CanCreate) {
    FLastError.clear();
    // Resolved before the reset below, because a relative key starts from the key still open.
    // After that reset a failed call leaves no key open.
    const std::optional<QString> path = Resolve(key);
    FCurrentPath.reset();
    if (!path)
        return false;
    try {
        RegStore store = Load(StoreFile());
        // Existing keys are opened from this unlocked read, without waiting for the lock or
        // touching the file.
        if (const RegKey* found = store.Find(*path)) {
            FCurrentPath = found->path;
            return true;
        }
        if (!CanCreate)
            return false;
        QString created;
        Update(StoreFile(), [&](RegStore& s) {
            // Looked up again because another process may have created the key since the first
            // read; in that case nothing is written.
            const bool existed = s.Find(*path) != nullptr;
            created = s.Ensure(*path).path;
            return !existed;
        });
        FCurrentPath = created;
        return true;
    } catch (const ERegistryException& e) {
        // Kept so that a later write without an open key can report why opening failed.
        FLastError = e.Message();
        return false;
    }
}

void TRegistry::CloseKey() { FCurrentPath.reset(); }

// A file that cannot be read or parsed counts as a missing key.
bool TRegistry::KeyExists(const QString& key) const {
    const std::optional<QString> path = Resolve(key);
    if (!path)
        return false;
    try {
        RegStore store = Load(StoreFile());
        return store.Find(*path) != nullptr;
    } catch (const ERegistryException&) {
        return false;
    }
}

namespace {

QString ReadFailure(const QString& name, const QString& detail = QString()) {
    QString m = QStringLiteral("Impossibile leggere il valore '%1' dal registro").arg(name);
    if (!detail.isEmpty())
        m += QStringLiteral(": ") + detail;
    return m;
}

} // namespace

// The value in the open key; read failures raise ERegistryException naming it.
static RegValue FetchValue(const std::optional<QString>& current, const QString& name) {
    // Returns a copy, since the store is local to the call. A closed key, a missing key and a
    // missing value give the same message; a load failure adds its own detail.
    if (!current)
        throw ERegistryException(ReadFailure(name));
    RegStore store;
    try {
        store = Load(TRegistry::StoreFile());
    } catch (const ERegistryException& e) {
        throw ERegistryException(ReadFailure(name, e.Message()));
    }
    RegKey* key = store.Find(*current);
    RegValue* v = key ? key->Find(name) : nullptr;
    if (!v)
        throw ERegistryException(ReadFailure(name));
    return *v;
}

// False also covers a closed key and an unreadable file.
bool TRegistry::ValueExists(const QString& name) const {
    if (!FCurrentPath)
        return false;
    try {
        FetchValue(FCurrentPath, name);
        return true;
    } catch (const ERegistryException&) {
        return false;
    }
}

std::optional<std::uint32_t> TRegistry::GetDataType(const QString& name) const {
    if (!ValueExists(name))
        return std::nullopt;
    return FetchValue(FCurrentPath, name).type;
}

std::int32_t TRegistry::ReadInteger(const QString& name) const {
    const RegValue v = FetchValue(FCurrentPath, name);
    if (v.type != REG_DWORD)
        throw ERegistryException(QStringLiteral("Tipo di dato errato per '%1'").arg(name));
    if (v.data.size() > 4)
        throw ERegistryException(ReadFailure(name));
    // Data shorter than four bytes is filled up with zeros at the high end: the single byte 05
    // reads as 5. All four bytes ff read as -1.
    char bytes[4] = {0, 0, 0, 0};
    std::copy(v.data.begin(), v.data.end(), bytes);
    return qFromLittleEndian<qint32>(bytes);
}

QString TRegistry::ReadString(const QString& name) const {
    const RegValue v = FetchValue(FCurrentPath, name);
    // Tested before the type, so a value without data reads as an empty text whatever its type.
    if (v.data.isEmpty())
        return QString();
    // An expandable text is returned as stored, with its variable references left in place.
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ)
        throw ERegistryException(QStringLiteral("Tipo di dato errato per '%1'").arg(name));
    return TextOfData(v.data);
}

// Does not check the type, so it also gives the raw bytes of texts and integers.
QByteArray TRegistry::ReadBinaryData(const QString& name) const { return FetchValue(FCurrentPath, name).data; }

// Always throws, which is why its callers go on without a return.
void TRegistry::WriteError(const QString& name, const QString& detail) const {
    QString m = QStringLiteral("Impossibile scrivere il valore '%1' nel registro").arg(name);
    if (!detail.isEmpty())
        m += QStringLiteral(": ") + detail;
    throw ERegistryException(m);
}

// All the typed writers end here. The order of checks decides the message: no open key first, then
// read-only access, then an invalid name.
void TRegistry::WriteRawValue(const QString& name, std::uint32_t type, const QByteArray& data) {
    if (!FCurrentPath)
        WriteError(name, FLastError);
    if (!(FAccess & KEY_SET_VALUE))
        WriteError(name, QStringLiteral("accesso in sola lettura"));
    if (name.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\r')) || name.size() > 16383)
        WriteError(name, QStringLiteral("nome del valore non valido"));
    const QString path = *FCurrentPath;
    try {
        Update(StoreFile(), [&](RegStore& s) {
            // The key may have been removed by another copy since it was opened.
            RegKey& key = s.Ensure(path);
            if (RegValue* old = key.Find(name)) {
                // An identical value skips the rewrite. A newly created key is not saved in this
                // branch, but it cannot have held the value either.
                if (old->type == type && old->data == data)
                    return false;
                // The name keeps its old spelling when the match differs only in case.
                old->type = type;
                old->data = data;
            } else {
                key.values.push_back(RegValue{name, type, data});
            }
            return true;
        });
    } catch (const ERegistryException& e) {
        // Wraps lock, load and write errors so that the message names the value concerned.
        WriteError(name, e.Message());
    }
}

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
    QByteArray data(4, '\0');
    qToLittleEndian<qint32>(value, data.data());
    WriteRawValue(name, REG_DWORD, data);
}

// The terminating NUL is part of the data, which lets an ordinary text be saved in the readable
// quoted form.
void TRegistry::WriteString(const QString& name, const QString& value) { WriteRawValue(name, REG_SZ, Utf16Data(value)); }

void TRegistry::WriteExpandString(const QString& name, const QString& value) {
    // Saved as typed hex, because the quoted form is reserved for REG_SZ.
    WriteRawValue(name, REG_EXPAND_SZ, Utf16Data(value));
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) { WriteRawValue(name, REG_BINARY, data); }

// Reports every refusal and failure as false instead of raising, unlike the writers.
bool TRegistry::DeleteValue(const QString& name) {
    if (!FCurrentPath || !(FAccess & KEY_SET_VALUE))
        return false;
    bool deleted = false;
    const QString path = *FCurrentPath;
    try {
        Update(StoreFile(), [&](RegStore& s) {
            // Uses Find and not Ensure, so a key removed by another process is not brought back by
            // a deletion.
            RegKey* key = s.Find(path);
            if (!key)
                return false;
            for (auto it = key->values.begin(); it != key->values.end(); ++it)
                if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                    // Erasing invalidates the iterator, so the loop has to be left at once.
                    key->values.erase(it);
                    deleted = true;
                    return true;
                }
            return false;
        });
    } catch (const ERegistryException&) {
        // The flag may already be true when saving fails; the result is still false because the
        // file keeps the value.
        return false;
    }
    return deleted;
}
