/*
 * Registers the program's resources in module 0, reads the version block back through find, load,
 * lock and copy, and checks its bytes, fixed fields and FileVersion string.
 */
#include "ProgramResources.h"
#include "Resources.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ProgramResources, VersionBlockIsResourceOneOfTypeVersion) {
    RegisterProgramResources();
    RegisterProgramResources(); // again: replaces, does not duplicate
    const HRSRC res = FindResource(0, 1, RT_VERSION);
    ASSERT_NE(res, 0u);
    const HGLOBAL loaded = LoadResource(0, res);
    ASSERT_NE(loaded, 0u);
    // QByteArray makes a deep copy here, so the comparison and queries below don't depend on the
    // resource once it is freed.
    const QByteArray copy(static_cast<const char*>(LockResource(loaded)), SizeofResource(0, res));
    FreeResource(loaded);
    EXPECT_EQ(copy, ProgramVersionBlock());

    const void* value = nullptr;
    std::uint32_t len = 0;
    ASSERT_TRUE(VerQueryValue(copy, QStringLiteral("\\"), &value, &len));
    VS_FIXEDFILEINFO f;
    std::memcpy(&f, value, sizeof f);
    EXPECT_EQ(f.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(f.dwFileVersionMS, 0x00000005u); // 0.5
    EXPECT_EQ(f.dwFileVersionLS, 0x00030001u); // .3.1
    EXPECT_EQ(f.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(f.dwProductVersionLS, 0u);
    EXPECT_EQ(f.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(f.dwFileFlags, 0u);
    ASSERT_TRUE(VerQueryValue(copy, QStringLiteral("\\StringFileInfo\\041004B0\\FileVersion"), &value, &len));
    // fromUtf16 gets no length, so it reads up to the string's terminating zero.
    EXPECT_EQ(QString::fromUtf16(static_cast<const char16_t*>(value)), QStringLiteral("0.5.3.1"));
}

} // namespace
