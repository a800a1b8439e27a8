/*
 * Backs the designer's settings with one registry key, fixed when the store is opened. Each read
 * or write opens the registry anew, so no handle is kept between calls.
 */
#include "DesignerStore.h"

#include "Exception.h"
#include "Registry.h"

namespace {

class TRegistryStore : public TDesignerStore {
public:
    explicit TRegistryStore(QString key) : FKey(std::move(key)) {}

    int ReadInteger(const QString& name, int defaultValue) override
    {
        // A key that does not open, a missing value and an exception all end at the default below,
        // so the caller cannot tell them apart.
        try {
            TRegistry reg(KEY_READ);
            if (reg.OpenKey(FKey, false) && reg.ValueExists(name))
                return reg.ReadInteger(name);
        } catch (const Exception&) {
        }
        return defaultValue;
    }

    QString ReadString(const QString& name, const QString& defaultValue) override
    {
        try {
            TRegistry reg(KEY_READ);
            if (reg.OpenKey(FKey, false) && reg.ValueExists(name))
                return reg.ReadString(name);
        } catch (const Exception&) {
        }
        return defaultValue;
    }

    void WriteInteger(const QString& name, int value) override
    {
        try {
            TRegistry reg;
            // True lets the first write create the key; reads pass false and leave the registry as
            // it is.
            if (reg.OpenKey(FKey, true))
                reg.WriteInteger(name, value);
        } catch (const Exception&) {
        }
    }

    void WriteString(const QString& name, const QString& value) override
    {
        try {
            TRegistry reg;
            if (reg.OpenKey(FKey, true))
                reg.WriteString(name, value);
        } catch (const Exception&) {
        }
    }

private:
    QString FKey;
};

} // namespace

std::unique_ptr<TDesignerStore> OpenDesignerStore(const QString& iniFile)
{
    // Only registry paths are honoured; an INI file name falls back to the engine's key.
    QString key = iniFile;
    // "\Software\Acme" becomes "\Software\Acme\Designer", with or without a trailing backslash,
    // while "report.ini" ends as "\Software\Fast Reports\Designer".
    if (!key.startsWith(QStringLiteral("\\Software\\"), Qt::CaseInsensitive))
        key = QStringLiteral("\\Software\\Fast Reports");
    if (!key.endsWith(QLatin1Char('\\')))
        key += QLatin1Char('\\');
    return std::make_unique<TRegistryStore>(key + QStringLiteral("Designer"));
}
