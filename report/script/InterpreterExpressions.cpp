/*
 * Evaluates the expression nodes of a parsed script by walking the tree, and reads and writes the
 * places they name. Eval dispatches on the node kind and calls itself for operands, with the
 * longer kinds in helpers of their own. Resolve turns a place into an LRef that Read and Write
 * then use, so index expressions run once even when a built-in both reads and changes an argument.
 * EvalTarget finds the host object and the property path behind a dotted name. Errors leave
 * through Fail or Unknown, which don't return, and later lines rely on that.
 */
#include "Interpreter.h"

#include <QDate>
#include <QTime>

// Expressions and the places assignments write to; statements are in Interpreter.cpp.

namespace script {

using namespace detail;

// Bit i of VarMask marks argument i as a var parameter: it is resolved to a place, read into args
// and written back after the call. The function changes its own entry in args, so if it adds one
// to a variable holding 5, args[0] becomes 6 and Write stores the 6.
Variant Interpreter::EvalBuiltin(const Node& n) {
    const BuiltinInfo& b = Builtin(n.BuiltinIndex);
    QList<Variant> args;
    args.reserve(static_cast<qsizetype>(n.Kids.size()));
    std::vector<LRef> refs;
    for (std::size_t i = 0; i < n.Kids.size(); ++i) {
        // Shifting 1u by 32 or more is undefined, so arguments past the 32nd are passed by value.
        if (i < 32 && (b.VarMask & (1u << i))) {
            // Sized for the whole argument list so that refs and args share the same indexes.
            // Without var arguments refs stays empty and the write-back loop does nothing.
            refs.resize(n.Kids.size());
            refs[i] = Resolve(*n.Kids[i]);
            args.append(Read(refs[i]));
        } else {
            args.append(Eval(*n.Kids[i]));
        }
    }
    Variant result = b.Fn(args, Env);
    // An entry with a null Where was passed by value and is skipped. If Fn throws, this loop isn't
    // reached and the variables keep their old values.
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (refs[i].Where)
            Write(refs[i], args[static_cast<qsizetype>(i)]);
    return result;
}

// The order of lookup decides which name wins: with objects from the innermost outwards, then a
// script routine, then a host function, then a type cast. A method of a with object therefore
// hides a script routine of the same name. The statement flag only changes the error for a name
// that nobody knows.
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
    // A bare name standing as a statement needn't have been meant as a function, so it gets the
    // error for unknown names.
    if (statement && n.Kids.empty())
        Unknown(n.Name);
    Fail(QStringLiteral("Funzione sconosciuta: '%1'").arg(n.Name));
}

// Looks a bare name up in the with objects, innermost first, then among the script's own routines
// and globals, and last in the host. The first that knows the name ends the search.
Variant Interpreter::EvalName(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("'%1' non è una costante").arg(n.Name));
    for (auto it = n.WithSlots.rbegin(); it != n.WithSlots.rend(); ++it) {
        void* object = nullptr;
        Variant v;
        if (WithObject(*it, object) && Host && Host->GetProperty(object, n.Name, v))
            return v;
    }
    // Once LateBind succeeds the name is either a routine, called here without arguments, or the
    // global at index LateGlobal.
    if (LateBind(n)) {
        if (n.LateRoutine)
            return Invoke(*n.LateRoutine, &n, nullptr);
        return Globals[static_cast<std::size_t>(n.LateGlobal)];
    }
    if (!Host)
        Unknown(n.Name);
    Variant v;
    void* object = nullptr;
    // A report object and a variable may share a name, and ExprMode decides which one wins. With
    // both called Total, a node in ExprMode gives the variable's value and any other node gives
    // the object.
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
    // Pascal allows a function without parameters to be called by its name alone, so the name is
    // tried as a call once it is neither a variable nor an object.
    if (Host->CallFunction(n.Name, {}, v))
        return v;
    Unknown(n.Name);
}

// Returns the nearest real host object and the property path still to be applied to it. For
// Memo1.Font.Color, if the host returns Font as an object, the target of Color is that object with
// an empty path. If it doesn't, the target is Memo1 with the path "Font", and the caller asks for
// "Font.Color". A wrong name in the middle therefore shows up as an error only at the final
// access.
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
    // Eval would return just the property's value and lose the object it belongs to. Keeping the
    // owner and the name lets a path such as Font.Color inside a with block continue even when
    // Font isn't an object by itself.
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
    // Host is tested here so that a returned Target implies a host. EvalMember, Resolve and the
    // method calls use Host after EvalTarget without testing it again.
    if (IsObject(v, &object) && Host)
        return {object, QString()};
    if (KindOf(v) == Kind::Null)
        Fail(QStringLiteral("'%1' è nil: nessun oggetto a cui accedere").arg(Describe(n)));
    Fail(QStringLiteral("'%1' non è un oggetto").arg(Describe(n)));
}

// Reads a dotted name as a value. The last part is tried as a property first and then as a method
// without arguments, since Pascal lets the parentheses be left out.
Variant Interpreter::EvalMember(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    // Exceptions held in script variables are values of the interpreter, not host objects, so
    // their two members are answered here before EvalTarget looks for an object.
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

// Reading goes through Resolve, as assignment does, so both follow the same rules for bounds and
// indexed properties.
Variant Interpreter::EvalIndex(const Node& n) {
    if (FConstMode)
        Fail(QStringLiteral("Non è un'espressione costante"));
    const LRef r = Resolve(n);
    return Read(r);
}

// Builds the set as a plain list in which ranges are written out item by item: [1..3, 7] gives 1,
// 2, 3, 7. Duplicates are kept, and a range whose low bound is above its high bound adds nothing.
Variant Interpreter::EvalSet(const Node& n) {
    SetValue s;
    for (const auto& k : n.Kids) {
        if (k->Kind == NK::Range) {
            const Variant lo = Eval(*k->A), hi = Eval(*k->B);
            // The low bound alone decides whether the range is over characters. For 'a'..'c' the
            // codes are 97 and 99, and the loop appends three strings of one character.
            const bool chars = KindOf(lo) == Kind::String;
            const qint64 a = chars ? lo.toString().at(0).unicode() : ToInt(lo);
            const qint64 b = chars ? hi.toString().at(0).unicode() : ToInt(hi);
            // Ranges are stored in full, so this keeps a large one from filling memory. The widest
            // range accepted has a difference of 65536, which is 65537 items.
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

// Handles both "is" and "as". For a value that isn't an object, "is" answers false, while "as"
// lets nil through unchanged and fails on anything else.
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
    // ClassName is read before the names are compared, so "is" fails for an object without that
    // property even when the class asked for is TObject.
    if (!Host || !Host->GetProperty(object, QStringLiteral("ClassName"), cls))
        Fail(QStringLiteral("Impossibile conoscere la classe di '%1'").arg(Describe(*n.A)));
    // These two names count as bases of every object. For any other name the object's own
    // ClassName has to match, ignoring case.
    if (n.Name.compare(QLatin1String("TObject"), Qt::CaseInsensitive) == 0 ||
        n.Name.compare(QLatin1String("TfrxComponent"), Qt::CaseInsensitive) == 0)
        return Variant(true);
    return Variant(ToText(cls).compare(n.Name, Qt::CaseInsensitive) == 0);
}

// Tests the items of a literal set in order and stops at the first match, so the items after it
// are never evaluated. For 5 in [1, 3..7], 1 doesn't match, then 3 <= 5 and 5 <= 7 give true.
// Range bounds are compared rather than written out, so the size limit in EvalSet doesn't apply
// here.
bool Interpreter::EvalIn(const Node& n) {
    const Variant x = Eval(*n.A);
    if (n.B->Kind != NK::SetLit)
        return InSet(x, Eval(*n.B));
    // x in [a, b..c] without building the set.
    for (const auto& k : n.B->Kids) {
        if (k->Kind == NK::Range) {
            // Null never counts as inside a range, whatever Compare says about it. It can still
            // match a single item through Equal.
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
    // The LRef says where a value lives without reading it. For variables it holds a raw pointer
    // into the frame or Globals, so it must be used while that storage stays in place.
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
        // Which with object owns the name is known only when the host accepts the access, so the
        // search is put off and done by Read or Write.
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
        // All index expressions run before the base is looked up, so their side effects are
        // already visible when the base is read.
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
            // Only an array or an object is indexed further here. Anything else, including a
            // property whose value is a string, goes to the host as an indexed property with the
            // full list of indexes.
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
            // The pointer to the variable is kept beside the copy in base because changing one
            // character of a string means storing the whole string back. For arrays the copy is
            // enough as long as it shares Data with the variable, and writing to an element
            // depends on that.
            basePtr = b.Ptr;
            base = *basePtr;
        } else {
            base = Eval(*n.A);
        }
        // Takes one index per round. Arrays descend one level and go on, while the last array
        // index, a character or an object ends the walk by returning.
        for (qsizetype i = 0; i < index.size(); ++i) {
            const Kind k = KindOf(base);
            const bool last = i + 1 == index.size();
            if (k == Kind::Array) {
                const auto& data = static_cast<const ArrayValue*>(base.constData())->Data;
                // Script indexes start at Low. With Low = 1, index 3 becomes position 2, and index
                // 0 becomes -1 and fails.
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
                // From here on base is an array element and no longer the variable itself, so a
                // character taken from it can be read but not assigned.
                basePtr = nullptr;
            } else if (k == Kind::String && last && basePtr) {
                r.Kind = LRef::StringChar;
                r.Ptr = basePtr;
                // The index isn't checked here; Read and Write check it against the string as it
                // is at that moment.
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
                // The object gets the indexes not yet used. If the first of two indexes picked the
                // object out of an array, Args holds only the second.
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

// Fetches the current value behind an LRef. Slot without a pointer is the character of a computed
// string, which Resolve stored in Args.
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
        Fail(QStringLiteral("Proprietà indicizzata sconosciuta: '%1'")
                 .arg(r.Path.isEmpty() ? QStringLiteral("[]") : r.Path));
    }
    case LRef::WithName:
        return EvalName(*r.Where);
    }
    return Variant();
}

// Stores a value in the place Resolve found. Variables and array elements are coerced to their
// type first, while values for the host pass through HostValue.
void Interpreter::Write(const LRef& r, const Variant& v) {
    switch (r.Kind) {
    case LRef::Slot:
        if (!r.Ptr)
            Fail(QStringLiteral("Impossibile assegnare a questa espressione"));
        *r.Ptr = Coerce(v, r.Type);
        return;
    case LRef::Element: {
        auto& items = r.Array->Items;
        // Resolve already checked the index, but code run since then, such as the built-in in
        // EvalBuiltin, may have shortened the array. Low is added back so that the message shows
        // the index as the script wrote it.
        if (r.Index >= items.size())
            Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(r.Index + r.Array->Low));
        // Elements keep the type of the array's element.
        TypeInfo t;
        // The element type is taken from the kind of Fill, the array's fill value. Kinds without a
        // case here, such as nested arrays, are treated as Variant.
        switch (KindOf(r.Array->Fill)) {
        case Kind::Int:
            t.Kind = TypeInfo::Integer;
            break;
        case Kind::Real:
            t.Kind = TypeInfo::Real;
            break;
        case Kind::String:
            t.Kind = TypeInfo::String;
            break;
        case Kind::Bool:
            t.Kind = TypeInfo::Boolean;
            break;
        case Kind::Date:
            t.Kind = TypeInfo::DateTime;
            break;
        default:
            t.Kind = TypeInfo::Variant;
            break;
        }
        items[r.Index] = Coerce(v, &t);
        return;
    }
    case LRef::StringChar: {
        QString s = r.Ptr->toString();
        if (r.Index < 1 || r.Index > s.size())
            Fail(QStringLiteral("Indice fuori dai limiti: %1").arg(r.Index));
        // The value must be exactly one character long, so the string keeps its length: both ''
        // and 'ab' fail.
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
        Fail(QStringLiteral("Impossibile assegnare la proprietà indicizzata '%1'")
                 .arg(r.Path.isEmpty() ? QStringLiteral("[]") : r.Path));
    case LRef::WithName: {
        const Node& n = *r.Where;
        // The innermost with object whose property accepts the value takes it. Only if none does
        // is a script global of that name assigned.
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
    // In FConstMode, kinds that need variables, the host or a script routine fail, while literals,
    // operators and sets of constants still work.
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
        // The host comes first, so it can supply its own Date and Time. The fallbacks below match
        // these two spellings exactly, case included.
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
        // Measures how much of the native stack is in use by comparing this frame's address with
        // FStackBase, which relies on a stack that grows downwards. Long chains such as a + b + c
        // nest one Eval per operator, so the limit has to be tested here too. A null FStackBase
        // turns the test off.
        if (FStackBase && FStackBase - static_cast<const char*>(__builtin_frame_address(0)) >
                              static_cast<std::ptrdiff_t>(FStackLimit)) {
            FAbortLine = n.Line;
            // A depth above zero means that script routines are running, so recursion is the
            // likelier cause to report.
            if (FDepth > 0)
                throw EScriptAbort(QStringLiteral("Troppe chiamate annidate: ricorsione troppo profonda"));
            throw EScriptAbort(QStringLiteral("Espressione annidata troppo in profondità"));
        }
        if (n.Operator == Op::And || n.Operator == Op::Or) {
            const Variant a = Eval(*n.A);
            // Only a Bool on the left allows the right side to be skipped: False and f(x) never
            // calls f. For other kinds both sides are evaluated and Binary combines them.
            if (KindOf(a) == Kind::Bool) {
                const bool x = a.toBool();
                if (n.Operator == Op::And && !x)
                    return Variant(false);
                if (n.Operator == Op::Or && x)
                    return Variant(true);
                const Variant b = Eval(*n.B);
                // At this point the left side no longer affects the result: True and b is b, and
                // so is False or b.
                if (KindOf(b) == Kind::Bool)
                    return b;
                return Binary(n.Operator, a, b);
            }
            return Binary(n.Operator, a, Eval(*n.B));
        }
        // These operators are split off before both sides are evaluated: EvalIn needs the set
        // literal as a node, and EvalClassTest takes the class from n.Name.
        if (n.Operator == Op::In)
            return Variant(EvalIn(n));
        if (n.Operator == Op::Is || n.Operator == Op::As)
            return EvalClassTest(n);
        // C++ doesn't fix the order in which call arguments are evaluated, so the left side gets
        // its own statement to run before the right.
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
        // Only the chosen branch is evaluated, so IIf(x <> 0, 10 / x, 0) doesn't divide when x is
        // 0.
        return Eval(*n.Kids[ToBool(c) ? 1 : 2]);
    }
    case NK::NewException:
        return QVariant::fromValue(ExceptionValue{n.Name, ToText(Eval(*n.A))});
    default:
        break;
    }
    Fail(QStringLiteral("Istruzione usata come espressione"));
}

} // namespace script
