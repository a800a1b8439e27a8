#include "Interpreter.h"

#include "Parser.h"

#include <QDate>
#include <QTime>

#include <pthread.h>

namespace script {

namespace {

QString Join(const QString& path, const QString& name) {
    return path.isEmpty() ? name : path + QLatin1Char('.') + name;
}

const char* StepsMessage = "Lo script ha superato il numero massimo di passi";

[[noreturn]] void Unknown(const QString& name) { Fail(QStringLiteral("Identificatore sconosciuto: '%1'").arg(name)); }

QString Describe(const Node& n) {
    switch (n.Kind) {
    case NK::Name:
    case NK::FuncCall:
        return n.Name;
    case NK::Member:
    case NK::MethodCall:
        return Describe(*n.A) + QLatin1Char('.') + n.Name;
    default:
        return QStringLiteral("l'espressione");
    }
}

constexpr std::size_t kCacheLimit = 20000;

// The lowest usable address of this thread's stack, looked up once per thread.
const char* StackLow() {
    thread_local const char* low = [] {
        const char* result = nullptr;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                result = static_cast<const char*>(addr);
            pthread_attr_destroy(&attr);
        }
        return result;
    }();
    return low;
}

} // namespace

Interpreter::Interpreter() = default;

void Interpreter::Clear() {
    Prog = Program();
    Globals.clear();
    FCache.clear();
    Env = BuiltinEnv();
}

void Interpreter::Load(const QString& source) {
    if (FActive > 0)
        throw Exception(QStringLiteral("Impossibile compilare lo script mentre è in esecuzione"));
    Clear();
    Parser parser(Prog, source, [this](const Node& n) { return EvalConst(n); });
    parser.ParseProgram();
    Globals.resize(Prog.GlobalTypes.size());
    for (std::size_t i = 0; i < Globals.size(); ++i) {
        Globals[i] = DefaultValue(Prog.GlobalTypes[i]);
        if (const Node* init = Prog.GlobalInit[i].get())
            Globals[i] = Coerce(EvalConst(*init), Prog.GlobalTypes[i]);
    }
}

Variant Interpreter::EvalConst(const Node& n) {
    if (FActive == 0) {
        FStackBase = static_cast<const char*>(__builtin_frame_address(0));
        FStackLimit = std::min<std::size_t>(MaxStack, 1024u * 1024);
    }
    const bool saved = FConstMode;
    FConstMode = true;
    struct Restore {
        bool& Flag;
        bool Value;
        ~Restore() { Flag = Value; }
    } restore{FConstMode, saved};
    return Eval(n);
}

// ---------------------------------------------------------------- top level

template <typename F> auto Interpreter::Top(F&& body) -> decltype(body()) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    const bool outer = FActive == 0;
    if (outer) {
        FSteps = 0;
        FDepth = 0;
        FAbortLine = 0;
        FStackBase = static_cast<const char*>(__builtin_frame_address(0));
        // Stop well before the thread's stack ends; a run never takes more than MaxStack.
        FStackLimit = MaxStack;
        if (const char* low = StackLow(); low && FStackBase > low) {
            const std::size_t room = static_cast<std::size_t>(FStackBase - low);
            const std::size_t margin = 256u * 1024;
            FStackLimit = std::min(MaxStack, room > 2 * margin ? room - margin : room / 2);
        }
    }
    ++FActive;
    std::vector<Variant>* savedFrame = FFrame;
    struct Leave {
        Interpreter& I;
        std::vector<Variant>* Frame;
        ~Leave() {
            --I.FActive;
            I.FFrame = Frame;
        }
    } leave{*this, savedFrame};
    try {
        return body();
    } catch (const EScriptError& e) {
        if (e.Line > 0)
            throw Exception(QStringLiteral("%1 (riga %2)").arg(e.Message()).arg(e.Line));
        throw Exception(e.Message());
    } catch (const EScriptAbort& e) {
        if (!outer)
            throw;
        if (FAbortLine > 0)
            throw Exception(QStringLiteral("%1 (riga %2)").arg(e.Message()).arg(FAbortLine));
        throw Exception(e.Message());
    }
}

void Interpreter::RunMain() {
    Top([this] {
        FFrame = nullptr;
        if (Prog.Main)
            Exec(*Prog.Main);
        return 0;
    });
}

Variant Interpreter::Evaluate(const QString& expression) {
    std::shared_ptr<Node> tree = FCache.value(expression);
    if (!tree) {
        try {
            Parser parser(Prog, expression, [this](const Node& n) { return EvalConst(n); });
            tree = std::shared_ptr<Node>(parser.ParseStandaloneExpression().release());
        } catch (const ParseError& e) {
            throw Exception(QStringLiteral("Errore nell'espressione \"%1\": %2 (colonna %3)")
                                .arg(expression, e.Message)
                                .arg(e.Column));
        }
        if (static_cast<std::size_t>(FCache.size()) >= kCacheLimit)
            FCache.clear();
        FCache.insert(expression, tree);
    }
    return Top([this, &tree] {
        FFrame = nullptr;
        return Eval(*tree);
    });
}

Variant Interpreter::Call(const QString& name, const QList<Variant>& args) {
    const std::shared_ptr<Routine> r = Prog.Routines.value(name.toLower());
    if (!r)
        throw Exception(QStringLiteral("Routine sconosciuta: '%1'").arg(name));
    int required = 0;
    for (const Param& p : r->Params)
        if (!p.HasDefault)
            ++required;
    if (args.size() < required)
        throw Exception(QStringLiteral("Numero di parametri errato per '%1'").arg(r->Name));
    // Handlers declared without Sender still run when the engine passes one.
    const QList<Variant> given = args.mid(0, static_cast<qsizetype>(r->Params.size()));
    return Top([this, &r, &given] { return Invoke(*r, nullptr, &given); });
}

// ---------------------------------------------------------------- helpers

TScriptHost& Interpreter::NeedHost(const Node& n) const {
    if (!Host)
        Fail(QStringLiteral("Identificatore sconosciuto: '%1' (nessun report collegato)").arg(Describe(n)));
    return *Host;
}

void Interpreter::Step(const Node& n) {
    if (++FSteps > StepBudget) {
        FAbortLine = n.Line;
        throw EScriptAbort(QString::fromUtf8(StepsMessage));
    }
}

Variant Interpreter::DefaultValue(const TypeInfo* type) const {
    if (!type)
        return Variant();
    switch (type->Kind) {
    case TypeInfo::Variant: return Variant();
    case TypeInfo::Integer: return Variant(0);
    case TypeInfo::Real: return Variant(0.0);
    case TypeInfo::String:
    case TypeInfo::Char: return Variant(QString(QLatin1String("")));
    case TypeInfo::Boolean: return Variant(false);
    case TypeInfo::DateTime: return SerialToDateTime(0);
    case TypeInfo::Array: {
        auto data = std::make_shared<ArrayData>();
        data->Low = type->Dynamic ? 0 : type->Low;
        if (type->Element && type->Element->Kind != TypeInfo::Array)
            data->Fill = DefaultValue(type->Element);
        if (!type->Dynamic) {
            const qint64 count = type->High - type->Low + 1;
            data->Items.reserve(count);
            for (qint64 i = 0; i < count; ++i)
                data->Items.append(DefaultValue(type->Element));
        }
        return QVariant::fromValue(ArrayValue{data});
    }
    }
    return Variant();
}

Variant Interpreter::Coerce(const Variant& v, const TypeInfo* type) const {
    if (!type || type->Kind == TypeInfo::Variant)
        return v;
    if (type->Kind == TypeInfo::Integer && v.typeId() == QMetaType::Int)
        return v;
    const Kind k = KindOf(v);
    switch (type->Kind) {
    case TypeInfo::Variant:
        return v;
    case TypeInfo::Integer:
        if (v.typeId() == QMetaType::Int || k == Kind::Int)
            return v;
        if (k == Kind::Null)
            Fail(QStringLiteral("Impossibile assegnare Null a una variabile di tipo Integer"));
        if (k == Kind::Bool)
            Fail(QStringLiteral("Tipi incompatibili: Integer e Boolean"));
        return MakeInt(ToInt(v));
    case TypeInfo::Real:
        if (k == Kind::Real)
            return v;
        if (k == Kind::Null)
            Fail(QStringLiteral("Impossibile assegnare Null a una variabile di tipo Extended"));
        if (k == Kind::Bool)
            Fail(QStringLiteral("Tipi incompatibili: Extended e Boolean"));
        return Variant(ToReal(v));
    case TypeInfo::String:
    case TypeInfo::Char:
        if (k == Kind::String && v.typeId() == QMetaType::QString)
            return v;
        return Variant(ToText(v));
    case TypeInfo::Boolean:
        if (k == Kind::Bool)
            return v;
        return Variant(ToBool(v));
    case TypeInfo::DateTime:
        if (k == Kind::Date)
            return v;
        return SerialToDateTime(ToReal(v));
    case TypeInfo::Array:
        if (k == Kind::Array)
            return v;
        if (k == Kind::Null)
            return DefaultValue(type);
        Fail(QStringLiteral("Tipi incompatibili: array e %1").arg(KindName(v)));
    }
    return v;
}

Variant Interpreter::HostValue(const Variant& v) const {
    switch (KindOf(v)) {
    case Kind::Set: {
        const SetValue& s = *static_cast<const SetValue*>(v.constData());
        bool small = true;
        for (const Variant& e : s.Items) {
            if (KindOf(e) != Kind::Int || e.toLongLong() < 0 || e.toLongLong() > 63) {
                small = false;
                break;
            }
        }
        if (small)
            return MakeInt(SetToMask(v));
        return Variant(QVariantList(s.Items.begin(), s.Items.end()));
    }
    case Kind::Array: {
        const ArrayData& a = *static_cast<const ArrayValue*>(v.constData())->Data;
        return Variant(QVariantList(a.Items.begin(), a.Items.end()));
    }
    default:
        return v;
    }
}

QList<Variant> Interpreter::EvalArgs(const Node& n) {
    QList<Variant> args;
    args.reserve(static_cast<qsizetype>(n.Kids.size()));
    for (const auto& k : n.Kids)
        args.append(HostValue(Eval(*k)));
    return args;
}

bool Interpreter::WithObject(int encoded, void*& object) {
    const int slot = encoded / 2;
    const Variant& v = (encoded & 1) ? Globals[slot] : (*FFrame)[slot];
    return IsObject(v, &object);
}

bool Interpreter::LateBind(const Node& n) const {
    if (!n.LateChecked) {
        const QString lower = n.Name.toLower();
        const auto r = Prog.Routines.constFind(lower);
        if (r != Prog.Routines.constEnd())
            n.LateRoutine = r.value().get();
        n.LateGlobal = Prog.GlobalIndex.value(lower, -1);
        n.LateChecked = true;
    }
    return n.LateRoutine || n.LateGlobal >= 0;
}

// ---------------------------------------------------------------- calls

Variant Interpreter::Invoke(const Routine& r, const Node* site, const QList<Variant>* direct) {
    if (FDepth >= MaxDepth ||
        FStackBase - static_cast<const char*>(__builtin_frame_address(0)) > static_cast<std::ptrdiff_t>(FStackLimit)) {
        FAbortLine = site ? site->Line : r.Line;
        throw EScriptAbort(QStringLiteral("Troppe chiamate annidate: ricorsione troppo profonda in '%1'").arg(r.Name));
    }
    std::vector<Variant> frame(r.SlotTypes.size());
    for (std::size_t i = r.Params.size(); i < frame.size(); ++i)
        frame[i] = DefaultValue(r.SlotTypes[i]);
    std::vector<LRef> refs;
    const std::size_t given = site ? site->Kids.size() : static_cast<std::size_t>(direct->size());
    for (std::size_t i = 0; i < r.Params.size(); ++i) {
        const Param& p = r.Params[i];
        Variant value;
        if (i >= given) {
            value = p.HasDefault ? p.Default : Variant();
        } else if (!site) {
            value = (*direct)[static_cast<qsizetype>(i)];
        } else if (p.PassMode == Param::ByVar) {
            refs.resize(r.Params.size());
            refs[i] = Resolve(*site->Kids[i]);
            value = Read(refs[i]);
        } else {
            value = Eval(*site->Kids[i]);
        }
        frame[i] = Coerce(value, p.Type);
    }
    std::vector<Variant>* saved = FFrame;
    FFrame = &frame;
    ++FDepth;
    struct Leave {
        Interpreter& I;
        std::vector<Variant>* Frame;
        ~Leave() {
            --I.FDepth;
            I.FFrame = Frame;
        }
    } leave{*this, saved};
    if (r.Body)
        Exec(*r.Body);
    FFrame = saved;
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (refs[i].Where)
            Write(refs[i], frame[i]);
    return r.IsFunction ? frame[static_cast<std::size_t>(r.ResultSlot)] : Variant();
}

Variant Interpreter::EvalBuiltin(const Node& n) {
    const BuiltinInfo& b = Builtin(n.BuiltinIndex);
    QList<Variant> args;
    args.reserve(static_cast<qsizetype>(n.Kids.size()));
    std::vector<LRef> refs;
    for (std::size_t i = 0; i < n.Kids.size(); ++i) {
        if (i < 32 && (b.VarMask & (1u << i))) {
            refs.resize(n.Kids.size());
            refs[i] = Resolve(*n.Kids[i]);
            args.append(Read(refs[i]));
        } else {
            args.append(Eval(*n.Kids[i]));
        }
    }
    Variant result = b.Fn(args, Env);
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (refs[i].Where)
            Write(refs[i], args[static_cast<qsizetype>(i)]);
    return result;
}

Variant Interpreter::EvalFuncCall(const Node& n, bool statement) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    QList<Variant> args = EvalArgs(n);
    for (auto it = n.WithSlots.rbegin(); it != n.WithSlots.rend(); ++it) {
        void* object = nullptr;
        Variant result;
        if (WithObject(*it, object) && Host && Host->CallMethod(object, n.Name, args, result))
            return result;
    }
    if (LateBind(n) && n.LateRoutine)
        return Invoke(*n.LateRoutine, &n, nullptr);
    Variant result;
    if (Host && Host->CallFunction(n.Name, args, result))
        return result;
    // TfrxMemoView(Sender): a type cast leaves the object as it is.
    if (args.size() == 1 && n.Name.size() > 1 && n.Name.at(0) == QLatin1Char('T'))
        return args[0];
    if (statement && n.Kids.empty())
        Unknown(n.Name);
    Fail(QStringLiteral("Funzione sconosciuta: '%1'").arg(n.Name));
}

Variant Interpreter::EvalName(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("'%1' non è una costante").arg(n.Name));
    for (auto it = n.WithSlots.rbegin(); it != n.WithSlots.rend(); ++it) {
        void* object = nullptr;
        Variant v;
        if (WithObject(*it, object) && Host && Host->GetProperty(object, n.Name, v))
            return v;
    }
    if (LateBind(n)) {
        if (n.LateRoutine)
            return Invoke(*n.LateRoutine, &n, nullptr);
        return Globals[static_cast<std::size_t>(n.LateGlobal)];
    }
    if (!Host)
        Unknown(n.Name);
    Variant v;
    void* object = nullptr;
    if (n.ExprMode) {
        if (Host->GetVariable(n.Name, v))
            return v;
        if (Host->FindObject(n.Name, object))
            return MakeObject(object);
    } else {
        if (Host->FindObject(n.Name, object))
            return MakeObject(object);
        if (Host->GetVariable(n.Name, v))
            return v;
    }
    if (Host->CallFunction(n.Name, {}, v))
        return v;
    Unknown(n.Name);
}

Interpreter::Target Interpreter::EvalTarget(const Node& n) {
    if (n.Kind == NK::Member) {
        Target t = EvalTarget(*n.A);
        const QString path = Join(t.Path, n.Name);
        Variant v;
        void* object = nullptr;
        if (Host->GetProperty(t.Object, path, v) && IsObject(v, &object))
            return {object, QString()};
        // Not an object of its own: the host gets the whole path ("Font.Color").
        return {t.Object, path};
    }
    if (n.Kind == NK::Name && !n.WithSlots.empty() && Host) {
        for (auto it = n.WithSlots.rbegin(); it != n.WithSlots.rend(); ++it) {
            void* object = nullptr;
            Variant v;
            if (WithObject(*it, object) && Host->GetProperty(object, n.Name, v)) {
                void* inner = nullptr;
                if (IsObject(v, &inner))
                    return {inner, QString()};
                return {object, n.Name};
            }
        }
    }
    const Variant v = Eval(n);
    void* object = nullptr;
    if (IsObject(v, &object) && Host)
        return {object, QString()};
    if (KindOf(v) == Kind::Null)
        Fail(QStringLiteral("'%1' è nil: nessun oggetto a cui accedere").arg(Describe(n)));
    Fail(QStringLiteral("'%1' non è un oggetto").arg(Describe(n)));
}

Variant Interpreter::EvalMember(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    if (n.A->Kind == NK::Local || n.A->Kind == NK::Global) {
        const Variant base = Eval(*n.A);
        if (KindOf(base) == Kind::Exception) {
            const ExceptionValue& e = *static_cast<const ExceptionValue*>(base.constData());
            if (n.Name.compare(QLatin1String("Message"), Qt::CaseInsensitive) == 0)
                return e.Message;
            if (n.Name.compare(QLatin1String("ClassName"), Qt::CaseInsensitive) == 0)
                return e.ClassName;
            Fail(QStringLiteral("Proprietà sconosciuta: '%1'").arg(n.Name));
        }
    }
    const Target t = EvalTarget(*n.A);
    const QString path = Join(t.Path, n.Name);
    Variant v;
    if (Host->GetProperty(t.Object, path, v))
        return v;
    if (Host->CallMethod(t.Object, path, {}, v))
        return v;
    Fail(QStringLiteral("Proprietà sconosciuta: '%1'").arg(path));
}

Variant Interpreter::EvalIndex(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    const LRef r = Resolve(n);
    return Read(r);
}

Variant Interpreter::EvalSet(const Node& n) {
    SetValue s;
    for (const auto& k : n.Kids) {
        if (k->Kind == NK::Range) {
            const Variant lo = Eval(*k->A), hi = Eval(*k->B);
            const bool chars = KindOf(lo) == Kind::String;
            const qint64 a = chars ? lo.toString().at(0).unicode() : ToInt(lo);
            const qint64 b = chars ? hi.toString().at(0).unicode() : ToInt(hi);
            if (b - a > 65536)
                Fail(QStringLiteral("Intervallo troppo grande in un insieme"));
            for (qint64 i = a; i <= b; ++i)
                s.Items.append(chars ? Variant(QString(QChar(static_cast<char16_t>(i)))) : MakeInt(i));
        } else {
            s.Items.append(Eval(*k));
        }
    }
    return QVariant::fromValue(s);
}

Variant Interpreter::EvalClassTest(const Node& n) {
    const Variant v = Eval(*n.A);
    void* object = nullptr;
    if (!IsObject(v, &object)) {
        if (n.Operator == Op::Is)
            return Variant(false);
        if (KindOf(v) == Kind::Null)
            return v;
        Fail(QStringLiteral("'%1' non è un oggetto").arg(Describe(*n.A)));
    }
    if (n.Operator == Op::As)
        return v; // the host checks what each object can do
    // The host tells an object's class through its ClassName property.
    Variant cls;
    if (!Host || !Host->GetProperty(object, QStringLiteral("ClassName"), cls))
        Fail(QStringLiteral("Impossibile conoscere la classe di '%1'").arg(Describe(*n.A)));
    if (n.Name.compare(QLatin1String("TObject"), Qt::CaseInsensitive) == 0 ||
        n.Name.compare(QLatin1String("TfrxComponent"), Qt::CaseInsensitive) == 0)
        return Variant(true);
    return Variant(ToText(cls).compare(n.Name, Qt::CaseInsensitive) == 0);
}

bool Interpreter::EvalIn(const Node& n) {
    const Variant x = Eval(*n.A);
    if (n.B->Kind != NK::SetLit)
        return InSet(x, Eval(*n.B));
    // x in [a, b..c] without building the set.
    for (const auto& k : n.B->Kids) {
        if (k->Kind == NK::Range) {
            if (Compare(Eval(*k->A), x) <= 0 && Compare(x, Eval(*k->B)) <= 0 && KindOf(x) != Kind::Null)
                return true;
        } else if (Equal(x, Eval(*k))) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- places

Interpreter::LRef Interpreter::Resolve(const Node& n) {
    LRef r;
    r.Where = &n;
    switch (n.Kind) {
    case NK::Local:
        r.Ptr = &(*FFrame)[static_cast<std::size_t>(n.Slot)];
        r.Type = n.Type;
        return r;
    case NK::Global:
        r.Ptr = &Globals[static_cast<std::size_t>(n.Slot)];
        r.Type = n.Type;
        return r;
    case NK::Name:
        if (!n.WithSlots.empty()) {
            r.Kind = LRef::WithName;
            return r;
        }
        if (LateBind(n) && n.LateGlobal >= 0) {
            r.Ptr = &Globals[static_cast<std::size_t>(n.LateGlobal)];
            r.Type = Prog.GlobalTypes[static_cast<std::size_t>(n.LateGlobal)];
            return r;
        }
        Unknown(n.Name);
    case NK::Member: {
        if (!Host)
            NeedHost(n);
        const Target t = EvalTarget(*n.A);
        r.Kind = LRef::Property;
        r.Object = t.Object;
        r.Path = Join(t.Path, n.Name);
        return r;
    }
    case NK::Index: {
        QList<Variant> index;
        for (const auto& k : n.Kids)
            index.append(Eval(*k));
        Variant base;
        Variant* basePtr = nullptr;
        if (n.A->Kind == NK::Member) {
            const Target t = EvalTarget(*n.A->A);
            const QString path = Join(t.Path, n.A->Name);
            Variant v;
            const bool got = Host->GetProperty(t.Object, path, v);
            const Kind k = KindOf(v);
            if (!got || (k != Kind::Array && k != Kind::Object)) {
                // An indexed property: Report.Variables['Name'].
                r.Kind = LRef::Indexed;
                r.Object = t.Object;
                r.Path = path;
                r.Args = index;
                return r;
            }
            base = v;
        } else if (n.A->Kind == NK::Local || n.A->Kind == NK::Global) {
            LRef b = Resolve(*n.A);
            basePtr = b.Ptr;
            base = *basePtr;
        } else {
            base = Eval(*n.A);
        }
        for (qsizetype i = 0; i < index.size(); ++i) {
            const Kind k = KindOf(base);
            const bool last = i + 1 == index.size();
            if (k == Kind::Array) {
                const auto& data = static_cast<const ArrayValue*>(base.constData())->Data;
                const qint64 at = ToInt(index[i]) - data->Low;
                if (at < 0 || at >= data->Items.size())
                    Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(ToInt(index[i])));
                if (last) {
                    r.Kind = LRef::Element;
                    r.Array = data;
                    r.Index = at;
                    return r;
                }
                base = data->Items[at];
                basePtr = nullptr;
            } else if (k == Kind::String && last && basePtr) {
                r.Kind = LRef::StringChar;
                r.Ptr = basePtr;
                r.Index = ToInt(index[i]);
                return r;
            } else if (k == Kind::String && last) {
                r.Kind = LRef::Slot;
                const QString s = base.toString();
                const qint64 at = ToInt(index[i]);
                if (at < 1 || at > s.size())
                    Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(at));
                // A character of a computed string: readable, not writable.
                r.Ptr = nullptr;
                r.Args = {Variant(QString(s.at(at - 1)))};
                return r;
            } else if (k == Kind::Object) {
                void* object = nullptr;
                IsObject(base, &object);
                r.Kind = LRef::Indexed;
                r.Object = object;
                r.Args = index.mid(i);
                return r;
            } else {
                Fail(QStringLiteral("%1 non si può indicizzare").arg(KindName(base)));
            }
        }
        Fail(QStringLiteral("Indice mancante"));
    }
    default:
        break;
    }
    Fail(QStringLiteral("Impossibile assegnare a questa espressione"));
}

Variant Interpreter::Read(const LRef& r) {
    switch (r.Kind) {
    case LRef::Slot:
        return r.Ptr ? *r.Ptr : r.Args.value(0);
    case LRef::Element:
        return r.Array->Items[r.Index];
    case LRef::StringChar: {
        const QString s = r.Ptr->toString();
        if (r.Index < 1 || r.Index > s.size())
            Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(r.Index));
        return QString(s.at(r.Index - 1));
    }
    case LRef::Property: {
        Variant v;
        if (Host->GetProperty(r.Object, r.Path, v))
            return v;
        Fail(QStringLiteral("Proprietà sconosciuta: '%1'").arg(r.Path));
    }
    case LRef::Indexed: {
        Variant v;
        if (Host->GetIndexedProperty(r.Object, r.Path, r.Args, v))
            return v;
        Fail(QStringLiteral("Proprietà indicizzata sconosciuta: '%1'").arg(r.Path.isEmpty() ? QStringLiteral("[]") : r.Path));
    }
    case LRef::WithName:
        return EvalName(*r.Where);
    }
    return Variant();
}

void Interpreter::Write(const LRef& r, const Variant& v) {
    switch (r.Kind) {
    case LRef::Slot:
        if (!r.Ptr)
            Fail(QStringLiteral("Impossibile assegnare a questa espressione"));
        *r.Ptr = Coerce(v, r.Type);
        return;
    case LRef::Element: {
        auto& items = r.Array->Items;
        if (r.Index >= items.size())
            Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(r.Index + r.Array->Low));
        // Elements keep the type of the array's element.
        TypeInfo t;
        switch (KindOf(r.Array->Fill)) {
        case Kind::Int: t.Kind = TypeInfo::Integer; break;
        case Kind::Real: t.Kind = TypeInfo::Real; break;
        case Kind::String: t.Kind = TypeInfo::String; break;
        case Kind::Bool: t.Kind = TypeInfo::Boolean; break;
        case Kind::Date: t.Kind = TypeInfo::DateTime; break;
        default: t.Kind = TypeInfo::Variant; break;
        }
        items[r.Index] = Coerce(v, &t);
        return;
    }
    case LRef::StringChar: {
        QString s = r.Ptr->toString();
        if (r.Index < 1 || r.Index > s.size())
            Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(r.Index));
        const QString c = ToText(v);
        if (c.size() != 1)
            Fail(QStringLiteral("Atteso un carattere"));
        s[r.Index - 1] = c.at(0);
        *r.Ptr = s;
        return;
    }
    case LRef::Property:
        if (Host->SetProperty(r.Object, r.Path, HostValue(v)))
            return;
        Fail(QStringLiteral("Impossibile assegnare la proprietà '%1'").arg(r.Path));
    case LRef::Indexed:
        if (Host->SetIndexedProperty(r.Object, r.Path, r.Args, HostValue(v)))
            return;
        Fail(QStringLiteral("Impossibile assegnare la proprietà indicizzata '%1'").arg(r.Path.isEmpty() ? QStringLiteral("[]") : r.Path));
    case LRef::WithName: {
        const Node& n = *r.Where;
        for (auto it = n.WithSlots.rbegin(); it != n.WithSlots.rend(); ++it) {
            void* object = nullptr;
            if (WithObject(*it, object) && Host && Host->SetProperty(object, n.Name, HostValue(v)))
                return;
        }
        if (LateBind(n) && n.LateGlobal >= 0) {
            Globals[static_cast<std::size_t>(n.LateGlobal)] =
                Coerce(v, Prog.GlobalTypes[static_cast<std::size_t>(n.LateGlobal)]);
            return;
        }
        Unknown(n.Name);
    }
    }
}

// ---------------------------------------------------------------- expressions

Variant Interpreter::Eval(const Node& n) {
    switch (n.Kind) {
    case NK::Literal:
        return n.Value;
    case NK::Local:
        if (FConstMode || !FFrame)
            Fail(QStringLiteral("Non è un'espressione costante"));
        return (*FFrame)[static_cast<std::size_t>(n.Slot)];
    case NK::Global:
        if (FConstMode)
            Fail(QStringLiteral("Non è un'espressione costante"));
        return Globals[static_cast<std::size_t>(n.Slot)];
    case NK::Name:
        return EvalName(n);
    case NK::DataField: {
        if (FConstMode)
            Fail(QStringLiteral("Non è un'espressione costante"));
        Variant v;
        if (NeedHost(n).GetDataField(n.Name, n.Name2, v))
            return v;
        Fail(QStringLiteral("Campo sconosciuto: %1.\"%2\"").arg(n.Name, n.Name2));
    }
    case NK::Variable: {
        if (FConstMode)
            Fail(QStringLiteral("Non è un'espressione costante"));
        Variant v;
        if (Host && Host->GetVariable(n.Name, v))
            return v;
        if (n.Name == QLatin1String("Date"))
            return QDate::currentDate();
        if (n.Name == QLatin1String("Time"))
            return QTime::currentTime();
        Fail(QStringLiteral("Variabile sconosciuta: '%1'").arg(n.Name));
    }
    case NK::Unary:
        return Unary(n.Operator, Eval(*n.A));
    case NK::Binary: {
        if (FStackBase && FStackBase - static_cast<const char*>(__builtin_frame_address(0)) >
                              static_cast<std::ptrdiff_t>(FStackLimit)) {
            FAbortLine = n.Line;
            if (FDepth > 0)
                throw EScriptAbort(QStringLiteral("Troppe chiamate annidate: ricorsione troppo profonda"));
            throw EScriptAbort(QStringLiteral("Espressione annidata troppo in profondità"));
        }
        if (n.Operator == Op::And || n.Operator == Op::Or) {
            const Variant a = Eval(*n.A);
            if (KindOf(a) == Kind::Bool) {
                const bool x = a.toBool();
                if (n.Operator == Op::And && !x)
                    return Variant(false);
                if (n.Operator == Op::Or && x)
                    return Variant(true);
                const Variant b = Eval(*n.B);
                if (KindOf(b) == Kind::Bool)
                    return b;
                return Binary(n.Operator, a, b);
            }
            return Binary(n.Operator, a, Eval(*n.B));
        }
        if (n.Operator == Op::In)
            return Variant(EvalIn(n));
        if (n.Operator == Op::Is || n.Operator == Op::As)
            return EvalClassTest(n);
        const Variant a = Eval(*n.A);
        return Binary(n.Operator, a, Eval(*n.B));
    }
    case NK::SetLit:
        return EvalSet(n);
    case NK::Range:
        Fail(QStringLiteral("Intervallo fuori da un insieme"));
    case NK::Call:
        if (FConstMode)
            Fail(QStringLiteral("Non è un'espressione costante"));
        return Invoke(*n.Target, &n, nullptr);
    case NK::Builtin:
        return EvalBuiltin(n);
    case NK::FuncCall:
        return EvalFuncCall(n, false);
    case NK::Member:
        return EvalMember(n);
    case NK::MethodCall: {
        if (FConstMode)
            Fail(QStringLiteral("Non è un'espressione costante"));
        const Target t = EvalTarget(*n.A);
        const QList<Variant> args = EvalArgs(n);
        const QString path = Join(t.Path, n.Name);
        Variant v;
        if (Host->CallMethod(t.Object, path, args, v))
            return v;
        Fail(QStringLiteral("Metodo sconosciuto: '%1'").arg(path));
    }
    case NK::Index:
        return EvalIndex(n);
    case NK::IIf: {
        const Variant c = Eval(*n.Kids[0]);
        return Eval(*n.Kids[ToBool(c) ? 1 : 2]);
    }
    case NK::NewException:
        return QVariant::fromValue(ExceptionValue{n.Name, ToText(Eval(*n.A))});
    default:
        break;
    }
    Fail(QStringLiteral("Istruzione usata come espressione"));
}

// ---------------------------------------------------------------- statements

void Interpreter::ExecCallStmt(const Node& n) {
    const Node& e = *n.A;
    switch (e.Kind) {
    case NK::Member: {
        NeedHost(e);
        const Target t = EvalTarget(*e.A);
        const QString path = Join(t.Path, e.Name);
        Variant v;
        if (Host->CallMethod(t.Object, path, {}, v))
            return;
        Fail(QStringLiteral("Metodo sconosciuto: '%1'").arg(path));
    }
    case NK::Name: {
        for (auto it = e.WithSlots.rbegin(); it != e.WithSlots.rend(); ++it) {
            void* object = nullptr;
            Variant v;
            if (WithObject(*it, object) && Host && Host->CallMethod(object, e.Name, {}, v))
                return;
        }
        if (LateBind(e) && e.LateRoutine) {
            Invoke(*e.LateRoutine, &e, nullptr);
            return;
        }
        Variant v;
        if (Host && Host->CallFunction(e.Name, {}, v))
            return;
        Unknown(e.Name);
    }
    case NK::FuncCall:
        EvalFuncCall(e, true);
        return;
    default:
        Eval(e);
        return;
    }
}

Flow Interpreter::Exec(const Node& n) {
    try {
        return ExecInner(n);
    } catch (EScriptError& e) {
        if (e.Line == 0) {
            e.Line = n.Line;
            e.Column = n.Column;
        }
        throw;
    } catch (const EScriptAbort&) {
        throw;
    } catch (const Exception& e) {
        // A failure of the host becomes a script error that try/except can catch.
        EScriptError error(e.Message());
        error.Line = n.Line;
        error.Column = n.Column;
        throw error;
    }
}

Flow Interpreter::ExecInner(const Node& n) {
    Step(n);
    switch (n.Kind) {
    case NK::Block:
        for (const auto& k : n.Kids) {
            const Flow f = Exec(*k);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    case NK::Assign:
        if (n.A->Kind == NK::Local) {
            Variant v = Eval(*n.B);
            (*FFrame)[static_cast<std::size_t>(n.A->Slot)] = Coerce(v, n.A->Type);
        } else if (n.A->Kind == NK::Global) {
            Variant v = Eval(*n.B);
            Globals[static_cast<std::size_t>(n.A->Slot)] = Coerce(v, n.A->Type);
        } else {
            const LRef r = Resolve(*n.A);
            Write(r, Eval(*n.B));
        }
        return Flow::Normal;
    case NK::CallStmt:
        ExecCallStmt(n);
        return Flow::Normal;
    case NK::If:
        if (ToBool(Eval(*n.A)))
            return n.B ? Exec(*n.B) : Flow::Normal;
        return n.C ? Exec(*n.C) : Flow::Normal;
    case NK::Case: {
        const Variant selector = Eval(*n.A);
        for (const auto& arm : n.Kids) {
            for (const auto& label : arm->Kids) {
                const bool hit = label->Kind == NK::Range
                                     ? KindOf(selector) != Kind::Null && Compare(label->A->Value, selector) <= 0 &&
                                           Compare(selector, label->B->Value) <= 0
                                     : Equal(selector, label->Value);
                if (hit)
                    return arm->B ? Exec(*arm->B) : Flow::Normal;
            }
        }
        return n.C ? Exec(*n.C) : Flow::Normal;
    }
    case NK::For: {
        const LRef var = Resolve(*n.A);
        const qint64 from = ToInt(Eval(*n.B));
        const qint64 to = ToInt(Eval(*n.C));
        if (n.Flag ? from < to : from > to)
            return Flow::Normal;
        for (qint64 i = from;; n.Flag ? --i : ++i) {
            Write(var, MakeInt(i));
            if (n.D) {
                const Flow f = Exec(*n.D);
                if (f == Flow::Break)
                    break;
                if (f == Flow::Exit)
                    return f;
            } else {
                Step(n);
            }
            if (i == to)
                break;
        }
        return Flow::Normal;
    }
    case NK::While:
        for (;;) {
            if (!ToBool(Eval(*n.A)))
                break;
            if (n.B) {
                const Flow f = Exec(*n.B);
                if (f == Flow::Break)
                    break;
                if (f == Flow::Exit)
                    return f;
            } else {
                Step(n);
            }
        }
        return Flow::Normal;
    case NK::Repeat:
        for (;;) {
            Flow f = Flow::Normal;
            for (const auto& k : n.Kids) {
                f = Exec(*k);
                if (f != Flow::Normal)
                    break;
            }
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            if (ToBool(Eval(*n.A)))
                break;
            Step(n);
        }
        return Flow::Normal;
    case NK::TryExcept:
        return ExecTryExcept(n);
    case NK::TryFinally:
        return ExecTryFinally(n);
    case NK::Raise: {
        if (!n.A) {
            if (FHandling.empty())
                Fail(QStringLiteral("'raise' senza un'eccezione da rilanciare"));
            throw FHandling.back();
        }
        const Variant v = Eval(*n.A);
        if (KindOf(v) == Kind::Exception) {
            const ExceptionValue& e = *static_cast<const ExceptionValue*>(v.constData());
            throw EScriptError(e.Message, e.ClassName);
        }
        throw EScriptError(ToText(v));
    }
    case NK::Exit:
        if (n.A)
            (*FFrame)[static_cast<std::size_t>(n.Slot)] = Coerce(Eval(*n.A), n.Type);
        return Flow::Exit;
    case NK::Break:
        return Flow::Break;
    case NK::Continue:
        return Flow::Continue;
    case NK::With: {
        const Variant object = Eval(*n.A);
        if (!IsObject(object))
            Fail(QStringLiteral("'with' richiede un oggetto"));
        Variant& slot = n.Flag ? Globals[static_cast<std::size_t>(n.Slot)] : (*FFrame)[static_cast<std::size_t>(n.Slot)];
        slot = object;
        return n.B ? Exec(*n.B) : Flow::Normal;
    }
    default:
        Eval(n);
        return Flow::Normal;
    }
}

Flow Interpreter::ExecTryExcept(const Node& n) {
    std::optional<EScriptError> caught;
    try {
        return Exec(*n.A);
    } catch (const EScriptError& e) {
        caught = e;
    } catch (const EScriptAbort&) {
        throw;
    } catch (const Exception& e) {
        caught = EScriptError(e.Message());
    }
    Env.LastException = caught->Message();
    const Node* handler = nullptr;
    for (const auto& h : n.Kids) {
        const QString& cls = h->Name;
        if (cls.compare(QLatin1String("Exception"), Qt::CaseInsensitive) == 0 ||
            cls.compare(caught->ClassName, Qt::CaseInsensitive) == 0) {
            handler = h.get();
            break;
        }
    }
    const Node* body = handler ? handler->B.get() : n.C.get();
    if (!handler && !n.C && !n.Kids.empty())
        throw *caught; // no handler for this class
    if (handler && handler->Slot >= 0) {
        Variant& slot = handler->Flag ? Globals[static_cast<std::size_t>(handler->Slot)]
                                      : (*FFrame)[static_cast<std::size_t>(handler->Slot)];
        slot = QVariant::fromValue(ExceptionValue{caught->ClassName, caught->Message()});
    }
    FHandling.push_back(*caught);
    struct Pop {
        std::vector<EScriptError>& V;
        ~Pop() { V.pop_back(); }
    } pop{FHandling};
    return body ? Exec(*body) : Flow::Normal;
}

Flow Interpreter::ExecTryFinally(const Node& n) {
    Flow f = Flow::Normal;
    try {
        f = Exec(*n.A);
    } catch (const EScriptAbort&) {
        throw;
    } catch (const Exception&) {
        Exec(*n.B);
        throw;
    }
    const Flow g = Exec(*n.B);
    return g != Flow::Normal ? g : f;
}

} // namespace script
