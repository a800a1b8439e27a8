/*
 * Exercises TRegistry, a store of keys and typed values kept in one text file, both through its
 * calls and through the bytes it leaves on disk. The fixture points the class at a file in a fresh
 * temporary folder before a test and resets the path afterwards; that path is static state shared
 * by the instances of a process. Most tests open a key, write through one instance, then read
 * through another or compare the raw file. Later ones let threads and forked processes write at
 * once, or replace the file with damaged or hand-written text.
 */
#include "Exception.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace {

const QString SettingsKey = QStringLiteral("Software\\Kestrilo\\Quarnel\\");

// Every test works on a store of its own in a temporary folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The folders below dir do not exist yet, so the first write through TRegistry has to
        // create them along with the file.
        file = dir.filePath(QStringLiteral("cfg/Kestrilo/registry.reg"));
        TRegistry::SetStoreFile(file);
    }
    // The path is static and would otherwise outlive the fixture. It is reset before dir is
    // destroyed and takes the store with it.
    void TearDown() override { TRegistry::SetStoreFile(QString()); }

    // Reads the raw bytes without text conversion, so line ends are compared exactly. A missing
    // file and an empty one both give an empty array.
    QByteArray FileContent() const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces the whole store, since WriteOnly truncates. The parent folders are created first
    // because a test may call this before TRegistry has written anything. The QFile destructor
    // flushes and closes, so the full content is on disk on return.
    void WriteFile(const QByteArray& content) const {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Turns the outcome of a call into text that can be compared. A normal return gives a fixed
    // marker instead of an empty string, so it cannot be mistaken for an exception with no
    // message. Exceptions of other types pass through and fail the test.
    static QString MessageOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const ERegistryException& e) {
            return e.Message();
        }
        return QStringLiteral("<nessuna eccezione>");
    }

    QTemporaryDir dir;
    QString file;
};

TEST_F(RegistryTest, OpenKeyCreatesTheKeyWithItsParentsOnlyWhenAllowed) {
    TRegistry reg(KEY_READ | KEY_WRITE);
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey(SettingsKey, false));
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_FALSE(QFile::exists(file)); // a failed open writes nothing
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    // The trailing backslash of SettingsKey is dropped from the reported path.
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Kestrilo\\Quarnel"));
    // A leading backslash starts at the root whatever key is open. Case and a trailing backslash
    // make no difference to the lookup.
    for (const char* key : {"\\Software", "\\Software\\Kestrilo", "\\software\\KESTRILO\\quarnel\\"})
        EXPECT_TRUE(reg.KeyExists(QString::fromLatin1(key))) << key;
    EXPECT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Kestrilo"), false));
    EXPECT_TRUE(reg.OpenKey(QStringLiteral("Quarnel"), false)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Kestrilo\\Quarnel"));
    // An empty path part and a closing bracket are refused even with creation allowed. Key names
    // stand between brackets in the file, so a bracket inside one would be ambiguous.
    for (const char* bad : {"\\Software\\\\Kestrilo", "\\Soft]ware"})
        EXPECT_FALSE(reg.OpenKey(QString::fromLatin1(bad), true)) << bad;
    // Quarnel was open before the two refused calls. A failed open therefore leaves no key open,
    // and does not fall back to the previous one.
    EXPECT_FALSE(reg.HasOpenKey());
    const QByteArray content = FileContent();
    EXPECT_TRUE(content.startsWith("Windows Registry Editor Version 5.00\n"));
    // The parent has a line of its own in the file, although only the deepest key was asked for.
    EXPECT_TRUE(content.contains("[HKEY_CURRENT_USER\\Software]\n"));
    EXPECT_TRUE(content.contains("[HKEY_CURRENT_USER\\Software\\Kestrilo\\Quarnel]\n"));
}

TEST_F(RegistryTest, ValuesPersistAcrossInstancesWithTheirTypes) {
    {
        // This instance is destroyed before the checks, so the values read later must come from
        // the file and not from its memory.
        TRegistry reg(KEY_READ | KEY_WRITE);
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger(QStringLiteral("Numfogli"), 1);
        reg.WriteInteger(QStringLiteral("Inizio"), -5);
        reg.WriteString(QStringLiteral("Template"), QStringLiteral("[default]"));
        reg.WriteString(QStringLiteral("Titolo"), QString());
        reg.WriteExpandString(QStringLiteral("Percorso"), QStringLiteral("%HOME%\\a"));
        // The length is passed because the zero byte in the middle would end the array after one
        // byte.
        reg.WriteBinaryData(QStringLiteral("Dati"), QByteArray("\x01\x00\xff", 3));
    }
    const QByteArray content = FileContent();
    EXPECT_TRUE(content.contains("\"Numfogli\"=dword:00000001\n"));
    // Negative numbers are stored as 32-bit two's complement: 0x100000000 - 5 = 0xfffffffb.
    // ReadInteger has to turn this back into -5.
    EXPECT_TRUE(content.contains("\"Inizio\"=dword:fffffffb\n"));
    EXPECT_TRUE(content.contains("\"Template\"=\"[default]\"\n"));
    EXPECT_TRUE(content.contains("\"Dati\"=hex:01,00,ff\n"));
    // An expandable string is written as hex bytes tagged with its type number, 2, while a plain
    // string stays readable in quotes.
    EXPECT_TRUE(content.contains("\"Percorso\"=hex(2):"));

    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    // Value names are matched without regard to case, like key names.
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("numfogli")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Campo1")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Numfogli")), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Inizio")), -5);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Template")), QStringLiteral("[default]"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Titolo")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("Percorso")), QStringLiteral("%HOME%\\a")); // not expanded
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Percorso")), REG_EXPAND_SZ);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Dati")), QByteArray("\x01\x00\xff", 3));
    // Opened for reading only: writes are refused and the file keeps its content.
    EXPECT_THROW(reg.WriteInteger(QStringLiteral("Numfogli"), 2), ERegistryException);
    // A refused write must leave the file identical byte for byte, not merely keep the old value.
    EXPECT_EQ(FileContent(), content);
}

TEST_F(RegistryTest, ReadsRefuseValuesOfAnotherType) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteString(QStringLiteral("Testo"), QStringLiteral("1"));
    // These four bytes would make a valid dword of 1, but the type is binary. The stored type
    // decides, not the length.
    reg.WriteBinaryData(QStringLiteral("Binario"), QByteArray("\x01\x00\x00\x00", 4));
    // WriteRawValue accepts a type and bytes that do not fit together. That allows a REG_DWORD of
    // eight bytes here and one of a single byte below.
    reg.WriteRawValue(QStringLiteral("Lungo"), REG_DWORD, QByteArray(8, '\0'));
    reg.WriteRawValue(QStringLiteral("Corto"), REG_DWORD, QByteArray("\x07", 1));
    // Six bytes of UTF-16: the letter a, the end of that string and the end of the list.
    reg.WriteRawValue(QStringLiteral("Multi"), REG_MULTI_SZ, QByteArray("a\0\0\0\0\0", 6));
    reg.WriteRawValue(QStringLiteral("Vuoto"), REG_BINARY, QByteArray());
    reg.WriteRawValue(QStringLiteral("Numero"), REG_DWORD, QByteArray("\x02\x00\x00\x00", 4));

    const QString wrongType = QStringLiteral("Tipo di dato errato per '%1'");
    const QString cannotRead = QStringLiteral("Impossibile leggere il valore '%1' dal registro");
    struct Case {
        const char* name;
        bool asInteger;
        QString message; // empty: the read succeeds
    };
    // A wrong type and an unusable length give different messages: Lungo has the right type but
    // too many bytes, so it cannot be read, just like a missing value. Binario and Vuoto are both
    // binary, yet as a string only the empty one is accepted.
    const Case cases[] = {
        {"Testo", true, wrongType},        {"Binario", true, wrongType},     {"Multi", true, wrongType},
        {"Vuoto", true, wrongType},        {"Lungo", true, cannotRead},      {"Assente", true, cannotRead},
        {"Numero", false, wrongType},      {"Binario", false, wrongType},    {"Multi", false, wrongType},
        {"Assente", false, cannotRead},    {"Corto", true, QString()},       {"Vuoto", false, QString()},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString got = MessageOf([&] {
            if (c.asInteger)
                (void)reg.ReadInteger(name);
            else
                (void)reg.ReadString(name);
        });
        // An empty message stands for success and is mapped to the marker that MessageOf returns,
        // so one comparison serves both outcomes.
        const QString want = c.message.isEmpty() ? QStringLiteral("<nessuna eccezione>") : c.message.arg(name);
        EXPECT_EQ(got, want) << c.name << (c.asInteger ? " ReadInteger" : " ReadString");
    }
    // A dword shorter than four bytes is filled up with zeros: the single byte 07 reads as 7.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Corto")), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Vuoto")), QString());
}

TEST_F(RegistryTest, NoOpenKeyMeansNoValuesAndFailingWrites) {
    TRegistry reg(KEY_READ | KEY_WRITE);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Numfogli")));
    // The texts are compared in full, so with no key open the message ends after the name. When
    // the store itself fails, a colon and a reason follow.
    EXPECT_EQ(MessageOf([&] { reg.WriteInteger(QStringLiteral("Numfogli"), 1); }),
              QStringLiteral("Impossibile scrivere il valore 'Numfogli' nel registro"));
    EXPECT_EQ(MessageOf([&] { reg.WriteString(QStringLiteral("Titolo"), QString()); }),
              QStringLiteral("Impossibile scrivere il valore 'Titolo' nel registro"));
    EXPECT_THROW(reg.ReadInteger(QStringLiteral("Numfogli")), ERegistryException);
    // Deleting reports failure through its result, whereas reads and writes throw.
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Numfogli")));
    ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
    reg.WriteInteger(QStringLiteral("Numfogli"), 3);
    // Closing detaches the instance from the key but keeps the data: the value cannot be seen now,
    // yet it can be deleted once the key is open again.
    reg.CloseKey();
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Numfogli")));
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("Numfogli")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("Numfogli")));
}

TEST_F(RegistryTest, TextsRoundTripThroughTheFile) {
    // The texts hold characters that have a meaning in the file format, such as quotes,
    // backslashes, brackets, semicolons and line breaks. Others have accents, outer spaces or a
    // character outside the 16-bit range, which takes two UTF-16 units.
    const QString texts[] = {QStringLiteral("Tombola \"grande\""), QStringLiteral("C:\\Modelli\\carte.fr3\\"),
                             QStringLiteral("Città, perché è così"), QStringLiteral("riga uno\nriga due\r\n"),
                             QStringLiteral("\\\"\\n"), QString::fromUtf8("\xF0\x9F\x8E\xB2 Natale"),
                             QStringLiteral("  spazi  "), QStringLiteral("a;b=c[d]")};
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        int i = 0;
        for (const QString& t : texts)
            reg.WriteString(QStringLiteral("Nome \"%1\" \\ è").arg(i++), t);
    }
    // Accented text is stored as plain UTF-8 and not as escapes or hex bytes.
    EXPECT_TRUE(FileContent().contains(QStringLiteral("\"Città, perché è così\"").toUtf8()));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    // Counting restarts at 0 so that the names match the ones written above.
    int i = 0;
    for (const QString& t : texts)
        EXPECT_EQ(reg.ReadString(QStringLiteral("Nome \"%1\" \\ è").arg(i++)), t) << t.toStdString();
}

TEST_F(RegistryTest, InterleavedInstancesKeepEachOthersValues) {
    TRegistry first;
    TRegistry second;
    // Both keys are opened before either instance writes. An instance that wrote back a copy taken
    // at opening would erase what the other stored in between.
    ASSERT_TRUE(first.OpenKey(SettingsKey, true));
    ASSERT_TRUE(second.OpenKey(SettingsKey, false));
    first.WriteInteger(QStringLiteral("Numfogli"), 1);
    second.WriteString(QStringLiteral("Titolo"), QStringLiteral("secondo"));
    first.WriteString(QStringLiteral("Campo1"), QStringLiteral("primo"));
    second.WriteInteger(QStringLiteral("Numfogli"), 2);
    EXPECT_EQ(first.ReadInteger(QStringLiteral("Numfogli")), 2); // reads see the other's write
    EXPECT_EQ(first.ReadString(QStringLiteral("Titolo")), QStringLiteral("secondo"));
    EXPECT_EQ(second.ReadString(QStringLiteral("Campo1")), QStringLiteral("primo"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    const int rounds = 24; // a multiple of 4: the last round writes each own value once more
    // Each thread uses a TRegistry of its own; what they share is the file. Names starting with
    // own belong to one thread, while Condiviso is fought over by both.
    auto writer = [&](const QString& own) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        for (int i = 0; i < rounds; ++i) {
            // The names cycle through four numbers, so a value is overwritten many times while the
            // other thread is writing too.
            reg.WriteInteger(own + QString::number(i % 4), i);
            reg.WriteString(QStringLiteral("Condiviso"), own);
        }
    };
    std::thread a(writer, QStringLiteral("A"));
    std::thread b(writer, QStringLiteral("B"));
    a.join();
    b.join();
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    // The last round leaves 20 + k under number k: A2 is last written at i = 22, which is 24 - 4 +
    // 2. A smaller number would mean that a later write was lost.
    for (const char* own : {"A", "B"})
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(reg.ReadInteger(QString::fromLatin1(own) + QString::number(k)), rounds - 4 + k) << own << k;
    // The order of the threads is not fixed, so either text may be the last one, but it must be
    // whole.
    const QString shared = reg.ReadString(QStringLiteral("Condiviso"));
    EXPECT_TRUE(shared == QStringLiteral("A") || shared == QStringLiteral("B"));
}

// Two running copies of the program each write all eight values when they close.
TEST_F(RegistryTest, ConcurrentProcessesLoseNothing) {
    const char* names[] = {"Numfogli", "Inizio", "Titolo", "Sottotitolo", "Campo1", "Campo2", "Campo3", "Template"};
    std::vector<pid_t> children;
    for (int copy = 0; copy < 2; ++copy) {
        // The child inherits the store path set by SetUp, so both copies work on the same file.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child must not return into the test runner. It leaves through _exit, which runs no
        // destructors, so its inherited copy of the fixture does not delete the temporary folder
        // still used by the others. Exceptions are caught for the same reason.
        if (pid == 0) {
            int failures = 0;
            try {
                TRegistry reg(KEY_READ | KEY_WRITE);
                if (!reg.OpenKey(SettingsKey, true))
                    _exit(2);
                for (int round = 0; round < 10; ++round)
                    for (const char* name : names) {
                        const QString value = QStringLiteral("copia%1").arg(copy);
                        reg.WriteString(QString::fromLatin1(name), value);
                        // The copy's own counter, for example Titolocopia0, is touched by one
                        // process only, so its final value is known.
                        reg.WriteInteger(QString::fromLatin1(name) + value, round);
                    }
            } catch (...) {
                ++failures;
            }
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        // Waiting for both children ensures that the checks below see a finished file.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child killed by a signal has no exit code, so WIFEXITED is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    for (const char* name : names) {
        const QString shared = reg.ReadString(QString::fromLatin1(name));
        EXPECT_TRUE(shared == QStringLiteral("copia0") || shared == QStringLiteral("copia1")) << name;
        // Rounds run from 0 to 9, so 9 proves that the last write of each copy survived. A value
        // missing altogether would make ReadInteger throw.
        for (int copy = 0; copy < 2; ++copy)
            EXPECT_EQ(reg.ReadInteger(QString::fromLatin1(name) + QStringLiteral("copia%1").arg(copy)), 9) << name;
    }
}

TEST_F(RegistryTest, StoreThatCannotBeCreatedFailsWithAReason) {
    // A plain file standing where a folder is needed makes creation fail for any user, even one
    // whom permission bits would not stop.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("blocker/registry.reg"))); // a file where a folder should be
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(SettingsKey, true));
    EXPECT_FALSE(reg.LastError().isEmpty());
    // No key is open here either, but the store has failed, so the message goes on with the
    // reason.
    const QString message = MessageOf([&] { reg.WriteInteger(QStringLiteral("Numfogli"), 1); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Impossibile scrivere il valore 'Numfogli' nel registro: ")))
        << message.toStdString();
}

TEST_F(RegistryTest, UnparsableFileIsReportedAndLeftAlone) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteInteger(QStringLiteral("Numfogli"), 4);
    }
    QByteArray broken = FileContent();
    // The text after the equals sign is neither quoted nor introduced by a known type, so the
    // parser must stop at this line.
    broken.append("\"Titolo\"=qualcosa\n");
    WriteFile(broken);
    const int brokenLine = static_cast<int>(broken.count('\n'));

    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(SettingsKey, true));
    EXPECT_TRUE(reg.LastError().contains(QStringLiteral("riga %1").arg(brokenLine))) << reg.LastError().toStdString();
    EXPECT_TRUE(reg.LastError().contains(QStringLiteral("registry.reg")));
    const QString message = MessageOf([&] { reg.WriteInteger(QStringLiteral("Numfogli"), 1); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Impossibile scrivere il valore 'Numfogli' nel registro: ")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("riga %1").arg(brokenLine)));
    // The failed open and write must not rewrite the file, or the text that could still be
    // repaired by hand would be lost.
    EXPECT_EQ(FileContent(), broken);

    // A key opened before the file broke: reads and writes fail naming the file.
    WriteFile("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Kestrilo\\Quarnel]\n");
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    // Among the faults are a wrong header, a value with no key above it, another root key, a byte
    // that is not hex, a dword of three digits and a name whose quote is not closed.
    for (const char* bad : {"REGEDIT4\n", "Windows Registry Editor Version 5.00\n\"a\"=dword:1\n",
                            "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n",
                            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=hex:1,zz\n",
                            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:123\n",
                            "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a=\"b\"\n"}) {
        WriteFile(bad);
        // ValueExists answers false for a broken file instead of throwing, so the reason has to be
        // obtained from a read or a write.
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("a"))) << bad;
        EXPECT_TRUE(MessageOf([&] { (void)reg.ReadString(QStringLiteral("a")); }).contains(QStringLiteral("riga")))
            << bad;
        EXPECT_TRUE(MessageOf([&] { reg.WriteString(QStringLiteral("a"), QStringLiteral("b")); })
                        .contains(QStringLiteral("non è valido alla riga")))
            << bad;
        EXPECT_EQ(FileContent(), QByteArray(bad));
    }
}

TEST_F(RegistryTest, HandWrittenFileIsRead) {
    // Covers what other editors may produce: a byte order mark, CRLF line ends, a comment, an
    // upper-case hex digit, a hex value continued after a backslash and the default value written
    // as @.
    WriteFile("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n; commento\r\n"
              "[HKEY_CURRENT_USER\\Software\\Kestrilo\\Quarnel]\r\n"
              "\"Numfogli\"=dword:0000000A\r\n"
              "\"Titolo\"=\"Cartelle \\\"belle\\\"\"\r\n"
              "\"Lungo\"=hex:01,02,\\\r\n  03,04\r\n"
              "@=\"predefinito\"\r\n");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(SettingsKey, false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Numfogli")), 10);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Titolo")), QStringLiteral("Cartelle \"belle\""));
    // The two halves of the continued line are joined, and the indentation of the second is
    // ignored.
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Lungo")), QByteArray("\x01\x02\x03\x04", 4));
    // An empty name addresses the default value of the key.
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("predefinito"));
    // A long binary value is written wrapped and read back whole.
    const QByteArray big(300, '\x5a');
    reg.WriteBinaryData(QStringLiteral("Grande"), big);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Grande")), big);
    // Adding the big value must not disturb those that were read from the hand-written text.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Numfogli")), 10);
}

} // namespace
