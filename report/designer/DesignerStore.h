#pragma once
// Where the designer keeps its own per-user settings (window place, last
// folder, grid): a key of the per-user registry store, the report's IniFile.

#include <QString>

#include <memory>

class TDesignerStore {
public:
    virtual ~TDesignerStore() = default;
    virtual int ReadInteger(const QString& name, int defaultValue) = 0;
    virtual QString ReadString(const QString& name, const QString& defaultValue) = 0;
    virtual void WriteInteger(const QString& name, int value) = 0;
    virtual void WriteString(const QString& name, const QString& value) = 0;
};

// The store below `iniFile` (e.g. "\Software\Fast Reports") + "\Designer".
// A store that cannot be read or written is ignored: settings are a comfort.
std::unique_ptr<TDesignerStore> OpenDesignerStore(const QString& iniFile);
