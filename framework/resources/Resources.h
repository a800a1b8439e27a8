#pragma once
// Resource tables of modules. Every module (the program, or one a test creates)
// holds resources found by type and identifier, each either an integer (16 is
// RT_VERSION) or a name ("LANG", "ITALIAN"; names ignore case, "#16" is the integer 16).
// The steps are those of the platform: FindResource, LoadResource, LockResource,
// SizeofResource, FreeResource. Module 0 is the program's own module; it exists from
// the start, with an empty table until the program registers its resources.
// All functions are safe to call from any thread.

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using HMODULE = std::uint32_t;
// Handles are serial numbers, never reused, so a stale handle cannot reach a newer
// resource; 0 is the null handle.
using HRSRC = std::uint64_t;
using HGLOBAL = std::uint64_t;

inline constexpr int RT_STRING = 6;
inline constexpr int RT_RCDATA = 10;
inline constexpr int RT_VERSION = 16;
inline constexpr int RT_MANIFEST = 24;

class TResId {
public:
    TResId(int id) : FIsInteger(true), FId(id) {} // NOLINT: an integer identifier reads naturally
    TResId(const QString& name);
    TResId(const char* name) : TResId(QString::fromUtf8(name)) {}
    bool IsInteger() const { return FIsInteger; }
    int Id() const { return FId; }
    const QString& Name() const { return FName; }
    QString Text() const; // "#16" or the name
    bool operator==(const TResId& other) const;

private:
    bool FIsInteger;
    int FId = 0;
    QString FName;
};

// Platform failures a resource can show, for tests of the callers' fall-backs.
enum class TResourceFault { None, Load, Lock };

// Modules other than the program's own.
HMODULE CreateResourceModule();
void FreeResourceModule(HMODULE module); // handles of its resources become invalid
bool ResourceModuleExists(HMODULE module);

// Adds or replaces a resource; false when the module does not exist.
bool AddResource(HMODULE module, const TResId& type, const TResId& name, const QByteArray& data,
                 TResourceFault fault = TResourceFault::None);
// The content of a file (a Qt resource path such as ":/lang/italian.xml" too); false when it cannot be read.
bool AddResourceFromFile(HMODULE module, const TResId& type, const TResId& name, const QString& path);
bool RemoveResource(HMODULE module, const TResId& type, const TResId& name);

HRSRC FindResource(HMODULE module, const TResId& name, const TResId& type); // 0 when missing
HGLOBAL LoadResource(HMODULE module, HRSRC resource);                       // 0 on failure
const void* LockResource(HGLOBAL loaded);                                    // null on failure
std::uint32_t SizeofResource(HMODULE module, HRSRC resource);               // 0 on failure
bool FreeResource(HGLOBAL loaded);
std::size_t LoadedResourceCount(); // loads not yet freed, to check that callers free them

// A read-only stream over a resource; raises EResNotFound ("Risorsa ITALIAN non trovata")
// when the module has no such resource, EStreamError when it cannot be loaded.
class TResourceStream : public QBuffer {
public:
    TResourceStream(HMODULE module, const TResId& name, const TResId& type);
    const QByteArray& Bytes() const { return FBytes; }
    qint64 Size() const { return FBytes.size(); }

private:
    QByteArray FBytes;
};
