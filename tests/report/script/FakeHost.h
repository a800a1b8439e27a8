/*
 * Lets script tests run against an in-memory report. A lookup by name hands the script an opaque
 * pointer, and later property and method calls cast that pointer back to the object it came from.
 * Property reads, property writes and method calls are logged before their outcome is known, so a
 * test can check attempts as well as results, while data field reads are just counted. Variables
 * written through a method call, an indexed property or a function land in one table, which
 * variable lookups read back.
 */
#pragma once
// A report stand-in for script tests: named objects with properties,
// a dataset, variables, and a log of every call the script made.

#include "Script.h"

#include <QHash>
#include <QStringList>

#include <map>
#include <memory>

struct FakeObject {
    QString Name;
    // Keys must be in lower case, because the host lowers the requested path before it looks: a
    // value inserted as "Size" would not be found, one inserted as "size" is.
    QHash<QString, Variant> Props; // dotted paths, e.g. "Font.Color"
    // Borrowed pointers under lower-case short names; the host's Objects map owns the children
    // too.
    QHash<QString, FakeObject*> Children;
};

class FakeHost : public TScriptHost {
public:
    // The host keeps ownership, and the pointer stays valid as the map grows because each object
    // has its own allocation. Adding a name that differs just in case destroys the earlier object,
    // which leaves older pointers to it dangling.
    FakeObject* Add(const QString& name) {
        auto o = std::make_unique<FakeObject>();
        o->Name = name;
        FakeObject* p = o.get();
        Objects[name.toLower()] = std::move(o);
        return p;
    }
    // The child is registered twice: as "memo2.font" among the host's objects and as "font" under
    // its parent. Its Name is the full dotted one, so log lines read "Memo2.Font:Color".
    FakeObject* AddChild(FakeObject* parent, const QString& name) {
        FakeObject* c = Add(parent->Name + QLatin1Char('.') + name);
        parent->Children.insert(name.toLower(), c);
        return c;
    }

    bool FindObject(const QString& name, void*& object) override {
        auto it = Objects.find(name.toLower());
        if (it == Objects.end())
            return false;
        object = it->second.get();
        return true;
    }
    bool GetProperty(void* object, const QString& path, Variant& value) override {
        auto* o = static_cast<FakeObject*>(object);
        Log << QStringLiteral("get %1:%2").arg(o->Name, path);
        // A child object wins over a plain property of the same path. When "Font" is neither, the
        // false returned below lets the script try the longer path "Font.Color" instead.
        if (FakeObject* c = o->Children.value(path.toLower())) {
            value = TScript::ObjectRef(c);
            return true;
        }
        const auto it = o->Props.constFind(path.toLower());
        if (it == o->Props.constEnd())
            return false;
        value = it.value();
        return true;
    }
    bool SetProperty(void* object, const QString& path, const Variant& value) override {
        auto* o = static_cast<FakeObject*>(object);
        void* ref = nullptr;
        const QString shown = TScript::IsObjectRef(value, &ref)
                                  ? QStringLiteral("@") + static_cast<FakeObject*>(ref)->Name
                                  : value.toString();
        Log << QStringLiteral("set %1:%2=%3").arg(o->Name, path, shown);
        // The refusal comes after the log line, so a rejected write still shows in Log. The list
        // applies to every object of the host.
        if (ReadOnly.contains(path.toLower()))
            return false;
        o->Props.insert(path.toLower(), value);
        return true;
    }
    bool CallMethod(void* object, const QString& name, const QList<Variant>& args, Variant& result) override {
        auto* o = static_cast<FakeObject*>(object);
        QStringList shown;
        for (const Variant& a : args) {
            void* ref = nullptr;
            shown << (TScript::IsObjectRef(a, &ref)
                          ? QStringLiteral("@") + static_cast<FakeObject*>(ref)->Name
                          : a.toString());
        }
        Log << QStringLiteral("call %1:%2(%3)").arg(o->Name, name, shown.join(QLatin1Char(',')));
        if (name.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0 && args.size() == 1) {
            // An unknown variable reads as an invalid Variant and still counts as success.
            result = Vars.value(args[0].toString());
            return true;
        }
        if (name.compare(QLatin1String("Variables"), Qt::CaseInsensitive) == 0 && args.size() == 2) {
            Vars.insert(args[0].toString(), args[1]);
            return true;
        }
        // Gives scripts a method that throws from inside the host, to test that a script's except
        // block catches it.
        if (name.compare(QLatin1String("Fail"), Qt::CaseInsensitive) == 0)
            throw Exception(QStringLiteral("metodo fallito"));
        return Methods.contains(name.toLower());
    }
    bool SetIndexedProperty(void* object, const QString& path, const QList<Variant>& index,
                            const Variant& value) override {
        if (DefaultIndexed)
            return TScriptHost::SetIndexedProperty(object, path, index, value);
        return OwnSetIndexed(object, path, index, value);
    }
    bool OwnSetIndexed(void* object, const QString& path, const QList<Variant>& index, const Variant& value) {
        auto* o = static_cast<FakeObject*>(object);
        Log << QStringLiteral("set %1:%2[%3]=%4")
                   .arg(o->Name, path, index.value(0).toString(), value.toString());
        // Besides Variables, an empty path is accepted as well; other paths are refused after
        // being logged.
        if (path.compare(QLatin1String("Variables"), Qt::CaseInsensitive) != 0 && !path.isEmpty())
            return false;
        Vars.insert(index.value(0).toString(), value);
        return true;
    }
    bool GetDataField(const QString& dataset, const QString& field, Variant& value) override {
        // Counted before the checks, so a failed lookup shows too and zero proves that no field
        // was asked for.
        ++FieldReads;
        // The dataset name ignores case, but the field name must match exactly.
        if (dataset.compare(QLatin1String("dataset"), Qt::CaseInsensitive) != 0 || !Fields.contains(field))
            return false;
        value = Fields.value(field);
        return true;
    }
    bool GetVariable(const QString& name, Variant& value) override {
        if (!Vars.contains(name))
            return false;
        value = Vars.value(name);
        return true;
    }
    bool CallFunction(const QString& name, const QList<Variant>& args, Variant& result) override {
        if (name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0) {
            // The sum is a double even for whole arguments, so SUM(7, 1) yields the real 8.0 and
            // not the integer 8.
            double s = 0;
            for (const Variant& a : args)
                s += a.toDouble();
            result = s;
            return true;
        }
        if (name.compare(QLatin1String("Set"), Qt::CaseInsensitive) == 0 && args.size() == 2) {
            Vars.insert(args[0].toString(), args[1]);
            return true;
        }
        return false;
    }

    std::map<QString, std::unique_ptr<FakeObject>> Objects;
    QHash<QString, Variant> Fields;
    QHash<QString, Variant> Vars;
    QStringList Methods; // lower-case names CallMethod accepts
    QStringList ReadOnly;
    QStringList Log;
    int FieldReads = 0;
    bool DefaultIndexed = false; // let TScriptHost's default route indexed writes to CallMethod
};
