/*
 * Keeps one process-wide set of resource tables, one per module, and hands out numeric handles to
 * the entries and to loads of them. Registration fills a table; a reader then goes from
 * FindResource through LoadResource and LockResource to FreeResource, and the constructor of
 * TResourceStream runs that whole chain. The mutex is held for one call at a time, so another
 * thread may change a table between two steps of a chain. Entry and load handles come from the
 * same counter, raised before use so that 0 stays free for the null handle.
 */
#include "Resources.h"

#include "Exception.h"

#include <QFile>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TResourceEntry {
    HRSRC handle;
    TResId type;
    TResId name;
    QByteArray data;
    TResourceFault fault;
};

// One load, kept until FreeResource whatever happens to the entry or the module it came from.
struct TLoadedResource {
    QByteArray data; // shares the entry's bytes, so a replaced entry does not pull them away
    bool lockable;
};

using TResourceTable = std::vector<std::unique_ptr<TResourceEntry>>;

// Drops the entry of that type and name; answers whether there was one.
bool EraseEntry(TResourceTable& table, const TResId& type, const TResId& name) {
    for (auto it = table.begin(); it != table.end(); ++it)
        if ((*it)->type == type && (*it)->name == name) {
            // Erasing invalidates the iterator, so the search ends here. One match is enough:
            // AddResource erases before it appends, so a type and name pair occurs at most once.
            table.erase(it);
            return true;
        }
    return false;
}

// Table and Valid do not lock: the caller must already hold the mutex, and the pointers they
// return are good only while it does.
struct Modules {
    std::mutex mutex;
    std::map<HMODULE, std::vector<std::unique_ptr<TResourceEntry>>> tables;
    std::map<HGLOBAL, TLoadedResource> loaded;
    // Created modules are numbered 65536, 65537 and so on, clear of the program's module 0.
    HMODULE next = 0x10000;
    std::uint64_t serial = 0;

    Modules() { tables[0]; } // the program's own module

    std::vector<std::unique_ptr<TResourceEntry>>* Table(HMODULE module) {
        const auto it = tables.find(module);
        return it == tables.end() ? nullptr : &it->second;
    }

    // Searches only the given module's table, so a handle found in one module gives null when
    // paired with another.
    const TResourceEntry* Valid(HMODULE module, HRSRC resource) {
        auto* table = Table(module);
        if (!table || !resource)
            return nullptr;
        for (const auto& e : *table)
            if (e->handle == resource)
                return e.get();
        return nullptr;
    }
};

Modules& TheModules() {
    // Built on the first call, which C++ makes thread-safe, so resources can be registered even
    // during static initialisation.
    static Modules m;
    return m;
}

} // namespace

TResId::TResId(const QString& name) : FIsInteger(false) {
    bool ok = false;
    // Only a # followed by a whole decimal number becomes an integer: "#16" gives 16, while
    // "#16a", "#" and plain "16" stay names.
    const int id = name.startsWith(QLatin1Char('#')) ? name.mid(1).toInt(&ok, 10) : 0;
    if (ok) {
        FIsInteger = true;
        FId = id;
    } else {
        FName = name;
    }
}

QString TResId::Text() const { return FIsInteger ? QStringLiteral("#%1").arg(FId) : FName; }

bool TResId::operator==(const TResId& other) const {
    // An integer never matches a name, so 16 equals "#16" but not "16".
    if (FIsInteger != other.FIsInteger)
        return false;
    return FIsInteger ? FId == other.FId : FName.compare(other.FName, Qt::CaseInsensitive) == 0;
}

HMODULE CreateResourceModule() {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    const HMODULE handle = m.next++;
    // Indexing creates the empty table; without it Table would not find the module and AddResource
    // would refuse it.
    m.tables[handle];
    return handle;
}

void FreeResourceModule(HMODULE module) {
    if (module == 0)
        return; // the program's own module lives as long as the program
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    // Loads already made stay in the loaded map and are counted until each is freed.
    m.tables.erase(module);
}

bool ResourceModuleExists(HMODULE module) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    return m.Table(module) != nullptr;
}

bool AddResource(HMODULE module, const TResId& type, const TResId& name, const QByteArray& data,
                 TResourceFault fault) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    auto* table = m.Table(module);
    if (!table)
        return false;
    // A replaced resource gets a new handle, so an old handle cannot pair with new data.
    EraseEntry(*table, type, name);
    // The counter is shared with LoadResource: a first resource gets 1, a load of it 2, its
    // replacement 3.
    table->push_back(std::make_unique<TResourceEntry>(TResourceEntry{++m.serial, type, name, data, fault}));
    return true;
}

bool AddResourceFromFile(HMODULE module, const TResId& type, const TResId& name, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The file is read before AddResource takes the lock, so slow disk access does not hold up
    // other threads.
    return AddResource(module, type, name, f.readAll());
}

bool RemoveResource(HMODULE module, const TResId& type, const TResId& name) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    auto* table = m.Table(module);
    if (!table)
        return false;
    return EraseEntry(*table, type, name);
}

HRSRC FindResource(HMODULE module, const TResId& name, const TResId& type) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    auto* table = m.Table(module);
    if (!table)
        return 0;
    for (const auto& e : *table)
        if (e->type == type && e->name == name)
            return e->handle;
    return 0;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    const TResourceEntry* e = m.Valid(module, resource);
    // A Lock fault passes here and gives a real handle, which must be freed although LockResource
    // answers null for it.
    if (!e || e->fault == TResourceFault::Load)
        return 0;
    const HGLOBAL handle = ++m.serial;
    m.loaded.emplace(handle, TLoadedResource{e->data, e->fault != TResourceFault::Lock});
    return handle;
}

const void* LockResource(HGLOBAL loaded) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    const auto it = m.loaded.find(loaded);
    if (it == m.loaded.end() || !it->second.lockable)
        return nullptr;
    // Valid until FreeResource drops the load. An empty array still gives a non-null pointer, so
    // an empty resource is not taken for a failure.
    return it->second.data.constData();
}

std::uint32_t SizeofResource(HMODULE module, HRSRC resource) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    const TResourceEntry* e = m.Valid(module, resource);
    // An empty resource gives 0 as well, so 0 alone does not prove a failure.
    return e ? static_cast<std::uint32_t>(e->data.size()) : 0;
}

bool FreeResource(HGLOBAL loaded) {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    return m.loaded.erase(loaded) > 0;
}

std::size_t LoadedResourceCount() {
    auto& m = TheModules();
    const std::lock_guard<std::mutex> guard(m.mutex);
    return m.loaded.size();
}

TResourceStream::TResourceStream(HMODULE module, const TResId& name, const TResId& type) {
    const HRSRC res = FindResource(module, name, type);
    if (!res)
        throw EResNotFound(QStringLiteral("Risorsa %1 non trovata").arg(name.Text()));
    const HGLOBAL loaded = LoadResource(module, res);
    if (!loaded)
        throw EStreamError(QStringLiteral("Impossibile caricare la risorsa %1").arg(name.Text()));
    const void* bytes = LockResource(loaded);
    // This constructor copies the bytes, so FBytes outlives the load freed just below.
    if (bytes)
        FBytes = QByteArray(static_cast<const char*>(bytes), static_cast<qsizetype>(SizeofResource(module, res)));
    // Freed before the check that may throw, so a failed lock leaves no load behind.
    FreeResource(loaded);
    if (!bytes)
        throw EStreamError(QStringLiteral("Impossibile caricare la risorsa %1").arg(name.Text()));
    // Must come before open: QBuffer ignores setData while it is open.
    setData(FBytes);
    open(QIODevice::ReadOnly);
}
