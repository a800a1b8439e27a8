/*
 * Runs a parsed script by walking its tree: Exec handles statements, Eval handles expressions, and
 * names the script does not define can be answered by the host. RunMain, EvaluateTree and Call go
 * through Top, which sets the limits for the outermost run and turns script errors into plain
 * exceptions with a line number. Break, Continue and Exit travel outwards as Flow return values,
 * while failures travel as C++ exceptions: a script can catch EScriptError but not EScriptAbort.
 * Locals live in a frame owned by Invoke and reached through FFrame; globals stay in Globals until
 * the next Load or Clear.
 */
#include "Interpreter.h"

#include "Parser.h"

#include <QDate>
#include <QTime>

#include <pthread.h>

namespace script {

using namespace detail;

namespace {

const char* StepsMessage = "Lo script ha superato il numero massimo di passi";

constexpr std::size_t kCacheLimit = 20000;

// The lowest usable address of this thread's stack, looked up once per thread.
const char* StackLow() {
    thread_local const char* low = [] {
        // Stays null if either pthread call fails; Top then relies on MaxStack alone.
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

// The caches must go together with Prog: cached trees hold raw LateRoutine pointers to routines
// that Prog owns. For the same reason a tree obtained from Prepare must not be evaluated after
// this call.
void Interpreter::Clear() {
    Prog = Program();
    Globals.clear();
    FCache.clear();
    FMemoCache.clear();
    Env = BuiltinEnv();
}

void Interpreter::Load(const QString& source) {
    // A run in progress holds references into the nodes of Prog, which Clear would destroy under
    // it.
    if (FActive > 0)
        throw Exception(QStringLiteral("Impossibile compilare lo script mentre è in esecuzione"));
    // The old program is dropped before parsing, so a source that fails to parse does not leave
    // the previous one in place.
    Clear();
    Parser parser(Prog, source, [this](const Node& n) { return EvalConst(n); });
    parser.ParseProgram();
    Globals.resize(Prog.GlobalTypes.size());
    for (std::size_t i = 0; i < Globals.size(); ++i) {
        // The default stays where a global has no initialiser; otherwise the constant replaces it,
        // coerced to the declared type.
        Globals[i] = DefaultValue(Prog.GlobalTypes[i]);
        if (const Node* init = Prog.GlobalInit[i].get())
            Globals[i] = Coerce(EvalConst(*init), Prog.GlobalTypes[i]);
    }
}

// Evaluates without Top, so it neither resets the step count nor marks the interpreter as running.
// FConstMode makes Top refuse to start a run meanwhile.
Variant Interpreter::EvalConst(const Node& n) {
    // Inside a run the stack base and limit of that run stay in force. Outside one, a fresh base
    // is taken with at most 1 MiB, or MaxStack if that is smaller.
    if (FActive == 0) {
        FStackBase = static_cast<const char*>(__builtin_frame_address(0));
        FStackLimit = std::min<std::size_t>(MaxStack, 1024u * 1024);
    }
    const bool saved = FConstMode;
    FConstMode = true;
    // Puts the flag back on a throw as well, and to its previous value, so nested constant
    // evaluations do not switch the mode off early.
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
    // The host may call back into the script during a run. Such a nested entry keeps the counters
    // and stack base of the outer one, so the limits cover the whole chain of calls.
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
            // With 8 MiB of room the limit is 7.75 MiB, unless MaxStack is lower. At 512 KiB or
            // less the margin would eat too much, so half is used: 400 KiB of room gives 200 KiB.
            const std::size_t margin = 256u * 1024;
            FStackLimit = std::min(MaxStack, room > 2 * margin ? room - margin : room / 2);
        }
    }
    ++FActive;
    std::vector<Variant>* savedFrame = FFrame;
    // Runs on return and on throw. A nested entry points FFrame elsewhere, and the interrupted
    // routine needs its own frame back before it goes on.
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
        const QString message =
            e.Line > 0 ? QStringLiteral("%1 (riga %2)").arg(e.Message()).arg(e.Line) : e.Message();
        if (e.ClassName == QLatin1String("EConvertError"))
            throw EConvertError(message);
        throw Exception(message);
    } catch (const EScriptAbort& e) {
        // A nested entry passes the abort on unchanged. Turned into an Exception here, it would
        // become an ordinary script error in the outer run, and a try/except there could swallow
        // it.
        if (!outer)
            throw;
        if (FAbortLine > 0)
            throw Exception(QStringLiteral("%1 (riga %2)").arg(e.Message()).arg(FAbortLine));
        throw Exception(e.Message());
    }
}

void Interpreter::RunMain() {
    Top([this] {
        // The main block has no frame, so its variables must be in Globals. The Flow it returns is
        // dropped, which lets an Exit simply end the program.
        FFrame = nullptr;
        if (Prog.Main)
            Exec(*Prog.Main);
        return 0;
    });
}

// The exact text is the cache key, so two spellings of one expression are parsed separately. A
// failed parse is not stored and raises again on the next call.
std::shared_ptr<Node> Interpreter::Prepare(const QString& expression) {
    std::shared_ptr<Node> tree = FCache.value(expression);
    if (tree)
        return tree;
    try {
        Parser parser(Prog, expression, [this](const Node& n) { return EvalConst(n); });
        tree = std::shared_ptr<Node>(parser.ParseStandaloneExpression().release());
    } catch (const ParseError& e) {
        throw Exception(QStringLiteral("Errore nell'espressione \"%1\": %2 (colonna %3)")
                            .arg(expression, e.Message)
                            .arg(e.Column));
    }
    // The cache is emptied as a whole: the 20001st distinct text clears it and becomes its sole
    // entry. Trees still held by callers survive through shared ownership.
    if (static_cast<std::size_t>(FCache.size()) >= kCacheLimit)
        FCache.clear();
    FCache.insert(expression, tree);
    return tree;
}

Variant Interpreter::Evaluate(const QString& expression) {
    // Holding the pointer keeps the tree alive even if a nested Evaluate empties the cache while
    // this one is running.
    const std::shared_ptr<Node> tree = Prepare(expression);
    return EvaluateTree(*tree);
}

Variant Interpreter::EvaluateTree(const Node& tree) {
    return Top([this, &tree] {
        // The expression sees globals but not the locals of a routine that may be running; Top
        // restores that routine's frame afterwards.
        FFrame = nullptr;
        return Eval(tree);
    });
}

Variant Interpreter::Call(const QString& name, const QList<Variant>& args) {
    const std::shared_ptr<Routine> r = Prog.Routines.value(name.toLower());
    if (!r)
        throw Exception(QStringLiteral("Routine sconosciuta: '%1'").arg(name));
    // Parameters without a default must be supplied. For a routine with parameters A and B, where
    // B has a default, one argument is enough, none raises an error, and a third is cut off below.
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
    // With a budget of 10, ten steps pass and the eleventh aborts. The line is kept in FAbortLine
    // because Exec does not stamp aborts with a position.
    if (++FSteps > StepBudget) {
        FAbortLine = n.Line;
        throw EScriptAbort(QString::fromUtf8(StepsMessage));
    }
}

Variant Interpreter::DefaultValue(const TypeInfo* type) const {
    if (!type)
        return Variant();
    switch (type->Kind) {
    case TypeInfo::Variant:
        return Variant();
    case TypeInfo::Integer:
        return Variant(0);
    case TypeInfo::Real:
        return Variant(0.0);
    case TypeInfo::String:
    case TypeInfo::Char:
        return Variant(QString(QLatin1String("")));
    case TypeInfo::Boolean:
        return Variant(false);
    case TypeInfo::DateTime:
        return SerialToDateTime(0);
    case TypeInfo::Array: {
        auto data = std::make_shared<ArrayData>();
        // A dynamic array starts empty at index 0. A fixed one gets High - Low + 1 items, so
        // bounds 3..5 give three.
        data->Low = type->Dynamic ? 0 : type->Low;
        if (type->Element && type->Element->Kind != TypeInfo::Array)
            data->Fill = DefaultValue(type->Element);
        if (!type->Dynamic) {
            const qint64 count = type->High - type->Low + 1;
            data->Items.reserve(count);
            // Each item comes from its own DefaultValue call, so the rows of a nested array do not
            // share one ArrayData.
            for (qint64 i = 0; i < count; ++i)
                data->Items.append(DefaultValue(type->Element));
        }
        return QVariant::fromValue(ArrayValue{data});
    }
    }
    return Variant();
}

// Fits a value to a declared type before it is stored. No type, or Variant, leaves it as it is;
// Null and Boolean are refused for Integer and Real instead of being read as a number.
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
        // No elements are copied: the result refers to the same ArrayData as the source. Null, in
        // contrast, produces a fresh default array.
        if (k == Kind::Array)
            return v;
        if (k == Kind::Null)
            return DefaultValue(type);
        Fail(QStringLiteral("Tipi incompatibili: array e %1").arg(KindName(v)));
    }
    return v;
}

// Turns the script's own set and array values into forms the host can read, and passes other
// values through.
Variant Interpreter::HostValue(const Variant& v) const {
    switch (KindOf(v)) {
    case Kind::Set: {
        const SetValue& s = *static_cast<const SetValue*>(v.constData());
        // A mask has room for the integers 0 to 63. One other member, as in a set of 1 and 70,
        // sends the whole set as a list; an empty set counts as small.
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
        // The list carries the items without their lower bound, so the item at index 3 of an array
        // with bounds 3..5 arrives at position 0.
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

// The lowest bit of the code tells globals from locals and the rest is the slot: 7 means
// Globals[3], 6 means slot 3 of the current frame. An even code therefore needs FFrame to be set.
bool Interpreter::WithObject(int encoded, void*& object) {
    const int slot = encoded / 2;
    const Variant& v = (encoded & 1) ? Globals[slot] : (*FFrame)[slot];
    return IsObject(v, &object);
}

// Looks the name up in lower case once per node and stores the answer in the node, a miss
// included. This holds because the node does not outlive the program it was bound to.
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
    // The stack grows downwards, so base minus current address is the number of bytes in use. This
    // check is needed beside MaxDepth because deeply nested expressions use much stack at a small
    // call depth.
    if (FDepth >= MaxDepth || FStackBase - static_cast<const char*>(__builtin_frame_address(0)) >
                                  static_cast<std::ptrdiff_t>(FStackLimit)) {
        FAbortLine = site ? site->Line : r.Line;
        throw EScriptAbort(
            QStringLiteral("Troppe chiamate annidate: ricorsione troppo profonda in '%1'").arg(r.Name));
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
            // Values passed directly have no variable behind them, so a by-reference parameter
            // gets no write-back here.
            value = (*direct)[static_cast<qsizetype>(i)];
        } else if (p.PassMode == Param::ByVar) {
            // Entries for by-value parameters keep a null Where, which the write-back loop uses to
            // skip them. The target is resolved once, and the same reference serves for reading
            // now and writing later.
            refs.resize(r.Params.size());
            refs[i] = Resolve(*site->Kids[i]);
            value = Read(refs[i]);
        } else {
            value = Eval(*site->Kids[i]);
        }
        frame[i] = Coerce(value, p.Type);
    }
    std::vector<Variant>* saved = FFrame;
    // Switched only after the arguments are evaluated, since their expressions refer to the
    // caller's locals.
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
    // The write-back belongs to the caller, so its frame must be current again. By-reference
    // parameters are copied in and out: the caller's variable changes after the body ends, and not
    // at all if the body throws. If X = 1 is passed for both A and B and the body sets A to 5, X
    // receives 5 and then 1.
    FFrame = saved;
    for (std::size_t i = 0; i < refs.size(); ++i)
        if (refs[i].Where)
            Write(refs[i], frame[i]);
    return r.IsFunction ? frame[static_cast<std::size_t>(r.ResultSlot)] : Variant();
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
        // Walks the enclosing 'with' objects from the last slot to the first and takes the first
        // whose host method accepts the name. Script routines come next, then host functions.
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
        // The innermost statement sees the error first and stamps it; outer ones find a line
        // already set and leave it alone.
        if (e.Line == 0) {
            e.Line = n.Line;
            e.Column = n.Column;
        }
        throw;
    } catch (const EScriptAbort&) {
        throw;
    } catch (const Exception& e) {
        // A failure of the host becomes a script error that try/except can catch.
        EScriptError error(e.Message(), dynamic_cast<const EConvertError*>(&e)
                                            ? QStringLiteral("EConvertError")
                                            : QStringLiteral("Exception"));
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
            // The target is resolved before the right side is evaluated, the reverse of the order
            // for plain variables above.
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
                // Ranges include both ends: for 3..5 a selector of 5 passes both comparisons. Null
                // is kept out of ranges. The first matching label decides, and there is no
                // fall-through.
                const bool hit = label->Kind == NK::Range ? KindOf(selector) != Kind::Null &&
                                                                Compare(label->A->Value, selector) <= 0 &&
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
        // Both bounds are evaluated once, so changes made in the body do not move them. Flag
        // selects counting down; an empty range leaves the variable untouched.
        const qint64 from = ToInt(Eval(*n.B));
        const qint64 to = ToInt(Eval(*n.C));
        if (n.Flag ? from < to : from > to)
            return Flow::Normal;
        for (qint64 i = from;; n.Flag ? --i : ++i) {
            // The variable is rewritten from i on each round, so assigning to it in the body does
            // not alter the number of rounds.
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
            // Testing before the increment keeps i from stepping past the last value, even at the
            // edge of the 64-bit range. A loop from 1 to 3 leaves the variable at 3.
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
                // With no body there is no Exec to count a step, so the loop charges itself;
                // otherwise an endless empty loop could escape the budget.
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
            // Continue has ended the inner loop by now and falls through to the condition, so it
            // cannot skip the 'until' test.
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
            // Throws a copy of the error being handled, with the position it already had.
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
        // The value goes into the frame slot of the result, which Invoke reads after Flow::Exit
        // has unwound the body.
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
        Variant& slot =
            n.Flag ? Globals[static_cast<std::size_t>(n.Slot)] : (*FFrame)[static_cast<std::size_t>(n.Slot)];
        // The object is evaluated once and parked in a slot; names inside the body find it there
        // through WithObject.
        slot = object;
        return n.B ? Exec(*n.B) : Flow::Normal;
    }
    default:
        Eval(n);
        return Flow::Normal;
    }
}

Flow Interpreter::ExecTryExcept(const Node& n) {
    // The error is copied out so that the handler runs after the C++ catch block has ended.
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
    // The first match in source order wins. Names are compared for equality, ignoring case, with
    // no class hierarchy; "Exception" alone matches any error.
    for (const auto& h : n.Kids) {
        const QString& cls = h->Name;
        if (cls.compare(QLatin1String("Exception"), Qt::CaseInsensitive) == 0 ||
            cls.compare(caught->ClassName, Qt::CaseInsensitive) == 0) {
            handler = h.get();
            break;
        }
    }
    // Without a matching handler the general part in C runs. If there are handlers but no C, the
    // error goes on outwards; if there are neither, it is swallowed.
    const Node* body = handler ? handler->B.get() : n.C.get();
    if (!handler && !n.C && !n.Kids.empty())
        throw *caught; // no handler for this class
    if (handler && handler->Slot >= 0) {
        Variant& slot = handler->Flag ? Globals[static_cast<std::size_t>(handler->Slot)]
                                      : (*FFrame)[static_cast<std::size_t>(handler->Slot)];
        slot = QVariant::fromValue(ExceptionValue{caught->ClassName, caught->Message()});
    }
    // Works as a stack so that a bare 'raise' finds the innermost error, and the outer one again
    // once a nested handler ends. Pop also runs when the handler throws.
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
        // An abort ends the run without executing the 'finally' block.
        throw;
    } catch (const Exception&) {
        // The Flow of the block is dropped here, so an Exit inside it does not cancel the error.
        // An error raised by the block replaces the first one.
        Exec(*n.B);
        throw;
    }
    const Flow g = Exec(*n.B);
    // The 'finally' block has the last word: if the body ends in Exit and the block in Break, the
    // result is Break. When the block ends normally, the body's Exit carries on.
    return g != Flow::Normal ? g : f;
}

} // namespace script
