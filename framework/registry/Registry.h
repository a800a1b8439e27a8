#pragma once
// Per-user settings store with the registry's semantics: keys with backslash paths,
// typed values, reads that refuse a value of another type.
//
// The store is one text file per user, in the registry's own export format
// ("Windows Registry Editor Version 5.00", UTF-8):
//   [HKEY_CURRENT_USER\Software\Kestrilo\Quarnel]
//   "Numfogli"=dword:00000001
//   "Titolo"="Tombola \"grande\""
//   "Percorso"=hex(2):25,00,54,00,00,00     (REG_EXPAND_SZ, UTF-16LE bytes)
//   "Dati"=hex:01,02,03                      (REG_BINARY; hex(n): for any other type)
// Inside quotes \\ and \" stand for a backslash and a quote, \n and \r for line breaks.
// Key and value names are case-insensitive and keep the case they were created with.
//
// Location of the file, first match wins:
//   1. TRegistry::SetStoreFile(path), for tests (an empty path restores the default);
//   2. the environment variable QUARNEL_REGISTRY_FILE;
//   3. <GenericConfigLocation>/Kestrilo/registry.reg, e.g. ~/.config/Kestrilo/registry.reg.
//
// Every change is applied under a lock file beside the store (<file>.lock): the file
// is read again, changed and written to a temporary file that replaces it, so two
// running copies never lose each other's values and a crash never leaves half a file.
// Reads always see the file's current content. A file that cannot be parsed is never
// overwritten: reads and writes fail with a message naming the file and the line.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// Access rights.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t STANDARD_RIGHTS_READ = 0x00020000;
inline constexpr std::uint32_t KEY_READ = STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY;
inline constexpr std::uint32_t KEY_WRITE = STANDARD_RIGHTS_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003F;
static_assert((KEY_READ | KEY_WRITE) == 0x2001F);

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;

class TRegistry {
public:
    explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
    ~TRegistry(); // closes the open key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    static void SetStoreFile(const QString& path);
    static QString StoreFile(); // the file in use, as resolved above

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY root); // closes the open key
    std::uint32_t Access() const { return FAccess; }

    // A path with a leading backslash starts at the root key, any other is relative
    // to the open key (or the root when none is open); a trailing backslash is allowed.
    // With CanCreate a missing key is created together with its missing parents.
    // False when the key is missing, the path is not valid, the root key is not
    // HKEY_CURRENT_USER or the store cannot be read; then no key is open.
    bool OpenKey(const QString& key, bool CanCreate);
    void CloseKey();
    bool HasOpenKey() const { return FCurrentPath.has_value(); }
    QString CurrentPath() const; // path of the open key below the root, empty when none
    bool KeyExists(const QString& key) const;
    // Why the last OpenKey failed, empty when it did not fail for a fault of the store.
    const QString& LastError() const { return FLastError; }

    // False when no key is open, the value is missing or the store cannot be read.
    bool ValueExists(const QString& name) const;
    // Only REG_DWORD with at most 4 bytes of data; else ERegistryException.
    std::int32_t ReadInteger(const QString& name) const;
    // REG_SZ and REG_EXPAND_SZ (as stored, not expanded), up to the first NUL; a value
    // without data gives the empty text whatever its type; else ERegistryException.
    QString ReadString(const QString& name) const;
    QByteArray ReadBinaryData(const QString& name) const; // the raw data of any type
    std::optional<std::uint32_t> GetDataType(const QString& name) const; // none when missing

    // Raise ERegistryException when no key is open, the access has no KEY_SET_VALUE
    // or the store cannot be written.
    void WriteInteger(const QString& name, std::int32_t value);
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    void WriteBinaryData(const QString& name, const QByteArray& data);
    void WriteRawValue(const QString& name, std::uint32_t type, const QByteArray& data);
    bool DeleteValue(const QString& name); // false when no key is open or the value is missing

private:
    std::optional<QString> Resolve(const QString& key) const;
    [[noreturn]] void WriteError(const QString& name, const QString& detail) const;

    std::uint32_t FAccess;
    HKEY FRootKey = HKEY_CURRENT_USER;
    std::optional<QString> FCurrentPath;
    QString FLastError;
};
