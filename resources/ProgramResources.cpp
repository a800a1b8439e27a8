/*
 * Puts together the version block in memory and stores it in module 0's table, along with the
 * translation when that is linked in.
 */
#include "ProgramResources.h"

#include "ProgramVersion.h"
#include "Resources.h"
#include "VersionInfo.h"

#include <QFile>

QByteArray ProgramVersionBlock() {
    TVersionInfo info;
    info.fixed = MakeFixedFileInfo(QUARNEL_VERSION_MAJOR, QUARNEL_VERSION_MINOR, QUARNEL_VERSION_PATCH,
                                   QUARNEL_VERSION_TWEAK, 0x00010000, 0x00000000, VS_FFI_FILEFLAGSMASK, 0);
    info.strings = {
        {QStringLiteral("CompanyName"), QStringLiteral("Kestrilo")},
        {QStringLiteral("FileDescription"), QStringLiteral("Stampa Quarnel")},
        {QStringLiteral("FileVersion"), QStringLiteral(QUARNEL_VERSION_TEXT)},
        {QStringLiteral("ProductName"), QStringLiteral("Stampa Quarnel")},
        {QStringLiteral("ProductVersion"), QStringLiteral("1.0.0.0")},
    };
    info.translations = {{0x0410, 0x04B0}}; // Italian, UTF-16
    return BuildVersionInfo(info);
}

void RegisterProgramResources() {
    AddResource(0, RT_VERSION, 1, ProgramVersionBlock());
    const QString translation = QStringLiteral(":/lang/italian.xml");
    // A build without the linked translation skips the entry here and still gets its version
    // block.
    if (QFile::exists(translation))
        AddResourceFromFile(0, "LANG", "ITALIAN", translation);
}
