/*
 * Runs GetExeVersionDescription and GetExeVersion against version blocks built in memory and
 * compares the text and the four version words. The fixture gives each test a fresh module, which
 * SetBlock or AddResource fills before the two functions read it. One test reads module 0 instead,
 * after registering the program's own resources. The failure cases tell a missing resource, which
 * has its own text, from one that is found but can't be read, which gives empty text.
 */
#include "Exever.h"
#include "ProgramResources.h"
#include "Resources.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

namespace {

const TExeVersion Preset{0xDEADBEEF, 0x01234567};

// A module of its own per test; its loads must all be freed by the end.
class ExeverTest : public ::testing::Test {
protected:
    void SetUp() override { module = CreateResourceModule(); }
    void TearDown() override {
        FreeResourceModule(module);
        EXPECT_EQ(LoadedResourceCount(), loadsBefore);
    }
    void SetBlock(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d, std::uint32_t mask,
                  std::uint32_t flags) {
        TVersionInfo info;
        info.fixed = MakeFixedFileInfo(a, b, c, d, 0x00090009, 0x00090009, mask, flags);
        AddResource(module, RT_VERSION, 1, BuildVersionInfo(info));
    }
    HMODULE module = 0;
    // Initialised when the fixture is constructed, before SetUp, so TearDown compares against the
    // count at the start of this test rather than against zero.
    std::size_t loadsBefore = LoadedResourceCount();
};

TEST_F(ExeverTest, TextHasTheFileVersionAndTheMaskedFlagWords) {
    struct Case {
        std::uint16_t v[4];
        std::uint32_t mask;
        std::uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, 0x3F, 0x05, "1.2.3.4 debug,patched"},
        {{1, 2, 3, 4}, 0x3F, 0x2F, "1.2.3.4 debug,prerelease,patched,special build,private build"},
        {{1, 2, 3, 4}, 0x3F, 0x28, "1.2.3.4 special build,private build"},
        {{1, 2, 3, 4}, 0x3F, 0x08, "1.2.3.4 private build"},
        {{1, 2, 3, 4}, 0x3F, 0x02, "1.2.3.4 prerelease"},
        {{1, 2, 3, 4}, 0x3A, 0x05, "1.2.3.4"},           // flags outside the mask add nothing
        {{1, 2, 3, 4}, 0x01, 0x2F, "1.2.3.4 debug"},
        {{1, 2, 3, 4}, 0x3F, 0x10, "1.2.3.4"},           // no word for 0x10
        {{1, 2, 3, 4}, 0xFFFFFFFF, 0xFFFFFFF0, "1.2.3.4 special build"},
        {{1, 2, 3, 4}, 0x3F, 0, "1.2.3.4"},
        {{65535, 65535, 65535, 65535}, 0x3F, 0, "65535.65535.65535.65535"},
        {{0, 0, 0, 0}, 0, 0, "0.0.0.0"},
        {{10, 0, 200, 3000}, 0x3F, 0x01, "10.0.200.3000 debug"},
    };
    for (const Case& c : cases) {
        // The module is shared by all rows, so each block has to replace the previous one under
        // the same type and identifier.
        SetBlock(c.v[0], c.v[1], c.v[2], c.v[3], c.mask, c.flags);
        EXPECT_EQ(GetExeVersionDescription(module), QString::fromLatin1(c.text)) << c.text;
        TExeVersion got = Preset;
        GetExeVersion(module, got);
        EXPECT_EQ(got.verW1(), c.v[0]);
        EXPECT_EQ(got.verW2(), c.v[1]);
        EXPECT_EQ(got.verW3(), c.v[2]);
        EXPECT_EQ(got.verW4(), c.v[3]);
    }
}

TEST_F(ExeverTest, ProgramModuleGivesItsFileVersionNotTheProductVersion) {
    RegisterProgramResources();
    EXPECT_EQ(GetExeVersionDescription(0), QStringLiteral("0.5.3.1"));
    TExeVersion v{0, 0};
    GetExeVersion(0, v);
    EXPECT_EQ(v.verMS, 0x00000005u);
    EXPECT_EQ(v.verLS, 0x00030001u);
}

TEST_F(ExeverTest, FailuresGiveTheirTextAndLeaveTheRecordUntouched) {
    TVersionInfo bare;
    bare.hasFixed = false;
    QByteArray truncated = [] {
        TVersionInfo info;
        info.fixed = MakeFixedFileInfo(1, 2, 3, 4, 0, 0, 0x3F, 0);
        // The fixed info starts at byte 40 and takes 52 bytes, so a cut at 70 falls inside it.
        return BuildVersionInfo(info).left(70);
    }();
    QByteArray lyingLength = truncated;
    // This is the low byte of the block's 16-bit length, which now reads as at least 255 against
    // the 70 bytes present.
    lyingLength[0] = static_cast<char>(0xFF); // claims more than the block holds

    struct Case {
        const char* what;
        bool add;
        QByteArray block;
        TResourceFault fault;
        const char* text;
    };
    const Case cases[] = {
        {"no version resource", false, {}, TResourceFault::None, "<no version info available>"},
        {"cannot be loaded", true, BuildVersionInfo(TVersionInfo{}), TResourceFault::Load, ""},
        {"cannot be locked", true, BuildVersionInfo(TVersionInfo{}), TResourceFault::Lock, ""},
        {"truncated", true, truncated, TResourceFault::None, ""},
        {"length past the end", true, lyingLength, TResourceFault::None, ""},
        {"no fixed info", true, BuildVersionInfo(bare), TResourceFault::None, ""},
        {"empty", true, QByteArray(), TResourceFault::None, ""},
        {"garbage", true, QByteArray(200, '\x7f'), TResourceFault::None, ""},
    };
    for (const Case& c : cases) {
        // Clears the block left by the previous row; the first row finds nothing to remove.
        RemoveResource(module, RT_VERSION, 1);
        if (c.add)
            AddResource(module, RT_VERSION, 1, c.block, c.fault);
        const QString text = GetExeVersionDescription(module);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.what;
        EXPECT_FALSE(text.isNull() && c.text[0]) << c.what;
        TExeVersion got = Preset;
        GetExeVersion(module, got);
        EXPECT_EQ(got.verMS, Preset.verMS) << c.what;
        EXPECT_EQ(got.verLS, Preset.verLS) << c.what;
    }
    // A module handle that was never made has no version resource either.
    EXPECT_EQ(GetExeVersionDescription(0x7FFFFFFF), QStringLiteral("<no version info available>"));
    // A version resource under another identifier or type is not the version block.
    AddResource(module, RT_VERSION, 2, BuildVersionInfo(TVersionInfo{}));
    AddResource(module, RT_RCDATA, 1, BuildVersionInfo(TVersionInfo{}));
    // The last row left its garbage block under identifier 1. While it stayed, the result would be
    // empty text instead of the missing-resource text.
    RemoveResource(module, RT_VERSION, 1);
    EXPECT_EQ(GetExeVersionDescription(module), QStringLiteral("<no version info available>"));
}

} // namespace
