#pragma once
// What a template's script sees of the report: its objects and their
// properties by name and dotted path, the datasets it lists, its variables
// and the report itself.

#include "Script.h"

#include <QHash>
#include <QString>

#include <deque>

class TReport;
class TMemTable;
class TReportDataSet;
class TReportObject;

class TReportScriptHost : public TScriptHost {
public:
    explicit TReportScriptHost(TReport& report);
    ~TReportScriptHost() override;

    bool FindObject(const QString& name, void*& object) override;
    bool GetProperty(void* object, const QString& path, Variant& value) override;
    bool SetProperty(void* object, const QString& path, const Variant& value) override;
    bool CallMethod(void* object, const QString& name, const QList<Variant>& args, Variant& result) override;
    bool GetDataField(const QString& dataset, const QString& field, Variant& value) override;
    bool GetVariable(const QString& name, Variant& value) override;
    bool CallFunction(const QString& name, const QList<Variant>& args, Variant& result) override;

    // The bridge of a dataset the report lists, by its name in expressions.
    TReportDataSet* FindDataSet(const QString& name) const;
    // The model object behind a script reference, null for anything else.
    TReportObject* ModelObject(void* object) const;
    // Forget every reference handed out (the content was replaced).
    void Reset();

protected:
    struct THandle {
        enum Kind { Object, Report, Engine, DataSet } K = Object;
        TReportObject* Obj = nullptr;
        TReportDataSet* Data = nullptr;
    };
    THandle* Handle(THandle::Kind kind, TReportObject* obj, TReportDataSet* data);
    THandle* Resolve(void* object) const;

    TReport& FReport;

private:
    // Memo texts read the same fields for every record: remember where they are.
    struct TFieldRef {
        TReportDataSet* DataSet = nullptr;
        TMemTable* Table = nullptr;
        int Field = -1;
    };
    QHash<QString, TFieldRef> FFieldCache;
    quint64 FFieldCacheGeneration = 0;

    std::deque<THandle> FHandles; // stable addresses: scripts keep them as references
};
