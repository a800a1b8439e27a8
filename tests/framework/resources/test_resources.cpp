/*
 * Checks a table of binary resources, grouped by module and addressed by type and name, with calls
 * in the Windows style. A resource is found, loaded, locked and freed in that order, each step
 * handing a handle or pointer to the next; TResourceStream wraps these steps and throws instead.
 * The fixture gives a test its own module and afterwards compares the process-wide count of loads,
 * so a load that is not freed fails the test.
 */
#include "Exception.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { module = CreateResourceModule(); }
    void TearDown() override {
        FreeResourceModule(module);
        EXPECT_EQ(LoadedResourceCount(), loadsBefore);
    }
    HMODULE module = 0;
    // Taken when the fixture is constructed, before SetUp, so TearDown compares with the earlier
    // state rather than with zero.
    std::size_t loadsBefore = LoadedResourceCount();
};

TEST_F(ModuleTest, ResourcesAreFoundByTypeAndIdentifier) {
    ASSERT_NE(module, 0u);
    // AddResource and RemoveResource take the type before the name, while FindResource and
    // TResourceStream take the name first.
    ASSERT_TRUE(AddResource(module, RT_VERSION, 1, QByteArray("versione")));
    ASSERT_TRUE(AddResource(module, "LANG", "ITALIAN", QByteArray("<xml/>")));
    ASSERT_TRUE(AddResource(module, "LANG", 1, QByteArray("numero")));
    struct Case {
        TResId name;
        TResId type;
        const char* data; // null: not found
    };
    // A # turns text into a number, so "#1" and "#16" mean 1 and RT_VERSION. Without it, "1" is an
    // ordinary name and does not match the number 1. Names and types ignore case.
    const Case cases[] = {
        {1, RT_VERSION, "versione"},   {"#1", "#16", "versione"}, {"italian", "lang", "<xml/>"},
        {1, "LANG", "numero"},         {"1", "LANG", nullptr},    {2, RT_VERSION, nullptr},
        {"ITALIAN", RT_RCDATA, nullptr}, {"ENGLISH", "LANG", nullptr},
    };
    for (const Case& c : cases) {
        const HRSRC res = FindResource(module, c.name, c.type);
        const std::string what = (c.name.Text() + QLatin1Char('/') + c.type.Text()).toStdString();
        if (!c.data) {
            EXPECT_EQ(res, 0u) << what;
            continue;
        }
        ASSERT_NE(res, 0u) << what;
        const HGLOBAL loaded = LoadResource(module, res);
        ASSERT_NE(loaded, 0u);
        const void* bytes = LockResource(loaded);
        ASSERT_NE(bytes, nullptr);
        // The bytes need not end in a zero, so their length comes from SizeofResource.
        EXPECT_EQ(QByteArray(static_cast<const char*>(bytes), SizeofResource(module, res)), QByteArray(c.data)) << what;
        EXPECT_TRUE(FreeResource(loaded));
    }
    // Other modules, the program's included, do not see this module's table.
    EXPECT_EQ(FindResource(module + 1000, "ITALIAN", "LANG"), 0u);
    EXPECT_EQ(FindResource(0, "ITALIAN", "LANG") == FindResource(module, "ITALIAN", "LANG"), false);
}

TEST_F(ModuleTest, StaleHandlesAndFaultsFailCleanly) {
    AddResource(module, RT_RCDATA, "A", QByteArray("uno"));
    const HRSRC old = FindResource(module, "A", RT_RCDATA);
    const HGLOBAL keep = LoadResource(module, old);
    AddResource(module, RT_RCDATA, "A", QByteArray("sostituito"));
    EXPECT_EQ(LoadResource(module, old), 0u); // replaced: the old handle is dead
    EXPECT_EQ(SizeofResource(module, old), 0u);
    // The length is given as 3 because the old handle now reports a size of 0.
    EXPECT_EQ(QByteArray(static_cast<const char*>(LockResource(keep)), 3), QByteArray("uno")); // a load keeps its bytes
    EXPECT_TRUE(FreeResource(keep));
    EXPECT_FALSE(FreeResource(keep));
    EXPECT_EQ(LockResource(keep), nullptr);

    // The last argument makes one chosen step fail while the resource can still be found.
    AddResource(module, RT_RCDATA, "NoLoad", QByteArray("x"), TResourceFault::Load);
    AddResource(module, RT_RCDATA, "NoLock", QByteArray("x"), TResourceFault::Lock);
    EXPECT_EQ(LoadResource(module, FindResource(module, "NoLoad", RT_RCDATA)), 0u);
    const HGLOBAL unlockable = LoadResource(module, FindResource(module, "NoLock", RT_RCDATA));
    ASSERT_NE(unlockable, 0u);
    EXPECT_EQ(LockResource(unlockable), nullptr);
    // A load whose lock fails still counts as loaded and has to be freed.
    EXPECT_TRUE(FreeResource(unlockable));

    const HRSRC res = FindResource(module, "A", RT_RCDATA);
    EXPECT_TRUE(RemoveResource(module, RT_RCDATA, "a"));
    EXPECT_EQ(FindResource(module, "A", RT_RCDATA), 0u);
    EXPECT_EQ(LoadResource(module, res), 0u);
    // TearDown will free this same module a second time.
    FreeResourceModule(module);
    EXPECT_FALSE(ResourceModuleExists(module));
    EXPECT_FALSE(AddResource(module, RT_RCDATA, "A", QByteArray("x")));
    EXPECT_TRUE(ResourceModuleExists(0));
}

TEST_F(ModuleTest, ResourceStreamReadsOrNamesTheMissingResource) {
    AddResource(module, "LANG", "ITALIAN", QByteArray("<resources/>"));
    TResourceStream stream(module, "ITALIAN", "LANG");
    EXPECT_TRUE(stream.isOpen());
    EXPECT_FALSE(stream.isWritable());
    // The text is 12 bytes long, with no terminating zero counted.
    EXPECT_EQ(stream.Size(), 12);
    EXPECT_EQ(stream.readAll(), QByteArray("<resources/>"));
    // Bytes returns the whole content even after readAll has moved to the end.
    EXPECT_EQ(stream.Bytes(), QByteArray("<resources/>"));

    try {
        TResourceStream missing(module, "ENGLISH", "LANG");
        FAIL() << "no exception";
    } catch (const EResNotFound& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Risorsa ENGLISH non trovata"));
    }
    AddResource(module, "LANG", "BROKEN", QByteArray("x"), TResourceFault::Lock);
    // A resource that exists but cannot be locked raises a different exception from one that is
    // not found.
    EXPECT_THROW(TResourceStream(module, "BROKEN", "LANG"), EStreamError);
}

} // namespace
