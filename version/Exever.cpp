#include "Exever.h"

#include "Resources.h"
#include "VersionInfo.h"

#include <cstring>

namespace {

enum class TReadResult { Ok, NoResource, Failed };

// Finds and loads the version resource, queries the fixed file information in a
// private copy of it, and gives everything back on every path.
TReadResult ReadFixedFileInfo(std::uint32_t instance, VS_FIXEDFILEINFO& info) {
    const HRSRC res = FindResource(instance, 1, RT_VERSION);
    if (!res)
        return TReadResult::NoResource;
    const HGLOBAL loaded = LoadResource(instance, res);
    if (!loaded)
        return TReadResult::Failed;
    struct Release {
        HGLOBAL handle;
        ~Release() { FreeResource(handle); }
    } release{loaded};

    const void* bytes = LockResource(loaded);
    if (!bytes)
        return TReadResult::Failed;
    // Declared after the guard: the copy is freed before the resource is released.
    QByteArray copy(static_cast<const char*>(bytes), static_cast<qsizetype>(SizeofResource(instance, res)));
    const void* value = nullptr;
    std::uint32_t len = 0;
    if (!VerQueryValue(copy, QStringLiteral("\\"), &value, &len))
        return TReadResult::Failed;
    std::memcpy(&info, value, sizeof info);
    return TReadResult::Ok;
}

} // namespace

void GetExeVersion(std::uint32_t Instance, TExeVersion& Result) noexcept {
    try {
        VS_FIXEDFILEINFO info;
        if (ReadFixedFileInfo(Instance, info) == TReadResult::Ok) {
            Result.verMS = info.dwFileVersionMS;
            Result.verLS = info.dwFileVersionLS;
        }
    } catch (...) {
        // The caller's record stays as it was.
    }
}

QString GetExeVersionDescription(std::uint32_t Instance) noexcept {
    try {
        VS_FIXEDFILEINFO info;
        switch (ReadFixedFileInfo(Instance, info)) {
        case TReadResult::NoResource:
            return QStringLiteral("<no version info available>");
        case TReadResult::Failed:
            return QString();
        case TReadResult::Ok:
            break;
        }
        QString text = QString::asprintf("%d.%d.%d.%d", int(info.dwFileVersionMS >> 16),
                                         int(info.dwFileVersionMS & 0xFFFF), int(info.dwFileVersionLS >> 16),
                                         int(info.dwFileVersionLS & 0xFFFF));
        // Special build is tested before private build, not in bit order.
        static const struct {
            std::uint32_t bit;
            const char* word;
        } flagWords[] = {{VS_FF_DEBUG, ",debug"},
                         {VS_FF_PRERELEASE, ",prerelease"},
                         {VS_FF_PATCHED, ",patched"},
                         {VS_FF_SPECIALBUILD, ",special build"},
                         {VS_FF_PRIVATEBUILD, ",private build"}};
        const std::uint32_t flags = info.dwFileFlags & info.dwFileFlagsMask;
        QString list;
        for (const auto& f : flagWords)
            if (flags & f.bit)
                list += QLatin1String(f.word);
        if (!list.isEmpty())
            text += QLatin1Char(' ') + list.mid(1);
        return text;
    } catch (...) {
        return QString();
    }
}
