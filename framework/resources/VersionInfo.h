#pragma once
// The binary version-information layout (VS_VERSIONINFO) and its query.
//
// Every block is: WORD wLength (the block with its children), WORD wValueLength
// (bytes for binary values, characters for text values), WORD wType (0 binary,
// 1 text), the UTF-16 key with its NUL, padding to 32 bits, the value, padding to
// 32 bits, then the children. The root's key is "VS_VERSION_INFO" and its value
// the VS_FIXEDFILEINFO.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr std::uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr std::uint32_t VS_FFI_STRUCVERSION = 0x00010000;
inline constexpr std::uint32_t VS_FFI_FILEFLAGSMASK = 0x0000003F;
inline constexpr std::uint32_t VS_FF_DEBUG = 0x01;
inline constexpr std::uint32_t VS_FF_PRERELEASE = 0x02;
inline constexpr std::uint32_t VS_FF_PATCHED = 0x04;
inline constexpr std::uint32_t VS_FF_PRIVATEBUILD = 0x08;
inline constexpr std::uint32_t VS_FF_INFOINFERRED = 0x10;
inline constexpr std::uint32_t VS_FF_SPECIALBUILD = 0x20;
inline constexpr std::uint32_t VOS_UNKNOWN = 0;
inline constexpr std::uint32_t VFT_APP = 1;

struct VS_FIXEDFILEINFO {
    std::uint32_t dwSignature;
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// What a version block holds; BuildVersionInfo lays it out.
struct TVersionInfo {
    VS_FIXEDFILEINFO fixed{};
    bool hasFixed = true;
    // StringFileInfo: one string table named by language and code page ("041004B0").
    QString stringTable = QStringLiteral("041004B0");
    std::vector<std::pair<QString, QString>> strings;
    // VarFileInfo\Translation: pairs of language and code page; none leaves VarFileInfo out.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
};

// Makes a VS_FIXEDFILEINFO with the signature, the structure version and the two
// versions (a.b.c.d each), with dwFileFlagsMask and dwFileFlags as given.
VS_FIXEDFILEINFO MakeFixedFileInfo(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                   std::uint16_t build, std::uint32_t productMS, std::uint32_t productLS,
                                   std::uint32_t flagsMask, std::uint32_t flags);

QByteArray BuildVersionInfo(const TVersionInfo& info);

// Finds subBlock ("\" for the VS_FIXEDFILEINFO, "\VarFileInfo\Translation",
// "\StringFileInfo\041004B0\FileVersion") in a copy of a version block. On success
// *buffer points into block's data and *len is the value's wValueLength (bytes for
// binary values, characters with the NUL for texts); the root query succeeds only
// when the whole VS_FIXEDFILEINFO lies inside the block. Every length is checked
// against the block's size, so a damaged block fails instead of being read past its end.
bool VerQueryValue(const QByteArray& block, const QString& subBlock, const void** buffer, std::uint32_t* len);
