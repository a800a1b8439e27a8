/*
 * Turns a whole script text into a Program by recursive descent, with the current token in FTok.
 * ParseProgram runs the declaration sections, which fill the Program's tables, and then the main
 * block; statements become Node trees held by the routines or by Main. Where the language wants a
 * constant, the expression is folded to a value through FEvalConst while parsing. FScope is set
 * only while a routine is parsed and decides whether variables, constants and hidden slots go to
 * that routine or to the program. The first mistake ends the parse with a thrown ParseError.
 */
#include "Parser.h"

#include "Builtins.h"

// Programs, declarations and statements; expressions are in ParserExpressions.cpp.

namespace script {

namespace {

// Maps the name to a kind and returns the one descriptor of that kind in the arena, adding it on
// first use, so "double" and "currency" yield the same Real descriptor. The arena holds
// unique_ptrs, so returned pointers stay valid while it grows. nullptr means no static type and is
// not an error.
const TypeInfo* SimpleType(const QString& lower, std::vector<std::unique_ptr<TypeInfo>>& arena) {
    static const struct {
        const char* Name;
        TypeInfo::K Kind;
    } names[] = {
        {"integer", TypeInfo::Integer},
        {"longint", TypeInfo::Integer},
        {"int64", TypeInfo::Integer},
        {"smallint", TypeInfo::Integer},
        {"shortint", TypeInfo::Integer},
        {"byte", TypeInfo::Integer},
        {"word", TypeInfo::Integer},
        {"cardinal", TypeInfo::Integer},
        {"longword", TypeInfo::Integer},
        {"uint64", TypeInfo::Integer},
        {"nativeint", TypeInfo::Integer},
        {"extended", TypeInfo::Real},
        {"double", TypeInfo::Real},
        {"real", TypeInfo::Real},
        {"single", TypeInfo::Real},
        {"currency", TypeInfo::Real},
        {"comp", TypeInfo::Real},
        {"string", TypeInfo::String},
        {"ansistring", TypeInfo::String},
        {"widestring", TypeInfo::String},
        {"unicodestring", TypeInfo::String},
        {"shortstring", TypeInfo::String},
        {"char", TypeInfo::Char},
        {"widechar", TypeInfo::Char},
        {"ansichar", TypeInfo::Char},
        {"boolean", TypeInfo::Boolean},
        {"bytebool", TypeInfo::Boolean},
        {"wordbool", TypeInfo::Boolean},
        {"longbool", TypeInfo::Boolean},
        {"tdatetime", TypeInfo::DateTime},
        {"tdate", TypeInfo::DateTime},
        {"ttime", TypeInfo::DateTime},
    };
    for (const auto& n : names) {
        if (lower == QLatin1String(n.Name)) {
            // One shared descriptor per simple kind.
            for (const auto& t : arena)
                if (t->Kind == n.Kind && t->Name.isEmpty())
                    return t.get();
            auto t = std::make_unique<TypeInfo>();
            t->Kind = n.Kind;
            arena.push_back(std::move(t));
            return arena.back().get();
        }
    }
    return nullptr; // Variant, TObject, TfrxMemoView and every other name
}

} // namespace

// Reads the first token at once, so FTok is valid for either entry point and a bad first token
// already throws ParseError here.
Parser::Parser(Program& program, const QString& text, ConstEvaluator evalConst)
    : FProgram(program), FLexer(text), FEvalConst(std::move(evalConst)) {
    Advance();
}

void Parser::Error(const QString& message, const Token& at) const {
    throw ParseError{message, at.Line, at.Column};
}

void Parser::Expected(const QString& what) const {
    Error(QStringLiteral("Atteso %1 ma trovato '%2'").arg(what, FTok.Describe()), FTok);
}

// Lexer errors become ParseError here, so the parsing methods need no case for Tok::Error.
void Parser::Advance() {
    FTok = FLexer.Next();
    if (FTok.Kind == Tok::Error)
        Error(FTok.Text, FTok);
}

// Consumes the token only on a match; after false nothing has moved and the caller can try another
// form.
bool Parser::AcceptSymbol(const char* symbol) {
    if (!FTok.Is(symbol))
        return false;
    Advance();
    return true;
}

bool Parser::AcceptKeyword(const char* word) {
    if (!FTok.IsKeyword(word))
        return false;
    Advance();
    return true;
}

void Parser::ExpectSymbol(const char* symbol) {
    if (!AcceptSymbol(symbol))
        Expected(QStringLiteral("'%1'").arg(QLatin1String(symbol)));
}

void Parser::ExpectKeyword(const char* word) {
    if (!AcceptKeyword(word))
        Expected(QStringLiteral("'%1'").arg(QLatin1String(word)));
}

Token Parser::ExpectIdent() {
    if (FTok.Kind != Tok::Ident)
        Expected(QStringLiteral("un identificatore"));
    Token t = FTok;
    Advance();
    return t;
}

NodePtr Parser::MakeNode(NK kind, const Token& at) const {
    auto n = std::make_unique<Node>();
    n->Kind = kind;
    n->Line = at.Line;
    n->Column = at.Column;
    return n;
}

// Folds an expression to a value while parsing. An Exception from the evaluator becomes a
// ParseError at the given token, so a non-constant expression is reported like a syntax mistake.
// Error never returns, which is why no value follows the catch.
Variant Parser::ConstValue(const Node& expr, const Token& at) const {
    try {
        return FEvalConst(expr);
    } catch (const Exception& e) {
        Error(QStringLiteral("Espressione costante non valida: %1").arg(e.Message()), at);
    }
}

// ---------------------------------------------------------------- program

void Parser::ParseProgram() {
    if (AcceptKeyword("program")) {
        ExpectIdent();
        ExpectSymbol(";");
    }
    if (AcceptKeyword("uses")) {
        do {
            ExpectIdent();
            while (AcceptSymbol("."))
                ExpectIdent();
            if (FTok.IsKeyword("in"))
                Error(QStringLiteral("Clausola 'uses ... in' non supportata"), FTok);
        } while (AcceptSymbol(","));
        ExpectSymbol(";");
    }
    // Sections may come in any order and number; the first token that opens none of them ends the
    // declarations.
    for (;;) {
        if (AcceptKeyword("var"))
            ParseVarSection(true);
        else if (AcceptKeyword("const"))
            ParseConstSection(true);
        else if (AcceptKeyword("type"))
            ParseTypeSection();
        else if (AcceptKeyword("procedure"))
            ParseRoutine(false);
        else if (AcceptKeyword("function"))
            ParseRoutine(true);
        else
            break;
    }
    const Token start = FTok;
    // A text with declarations only, or an empty one, is valid and gets an empty main block.
    if (FTok.Kind == Tok::End) {
        FProgram.Main = MakeNode(NK::Block, start);
    } else if (AcceptKeyword("begin")) {
        FProgram.Main = ParseStatementList({"end"});
        FProgram.Main->Line = start.Line;
        ExpectKeyword("end");
        // The designer's programs end with "end."; what follows is ignored.
        if (FTok.Kind != Tok::End && !FTok.Is("."))
            Expected(QStringLiteral("'.'"));
    } else {
        Expected(QStringLiteral("'begin'"));
    }
    // Checked last, because the body of a forward routine may come after any other declaration.
    for (const auto& r : FProgram.Routines)
        if (!r->HasBody)
            throw ParseError{
                QStringLiteral("Routine dichiarata 'forward' ma non definita: '%1'").arg(r->Name), r->Line,
                1};
}

// Slots are numbered in order of creation: in function F(a, b) a gets 0, b gets 1, Result gets 2,
// and local variables follow. An empty name reserves a hidden slot that no lookup in Locals can
// find. Needs FScope, so call it only while a routine is being parsed.
int Parser::AddLocal(const QString& lowerName, const TypeInfo* type) {
    Routine* r = FScope->Owner;
    const int slot = static_cast<int>(r->SlotTypes.size());
    r->SlotTypes.push_back(type);
    if (!lowerName.isEmpty())
        FScope->Locals.insert(lowerName, slot);
    return slot;
}

// Handles lines such as 'a, b: T = value;' until a token that is not an identifier. The names of
// one line share the type and the initial value, but each gets its own slot; without ':' the type
// stays nullptr.
void Parser::ParseVarSection(bool global) {
    while (FTok.Kind == Tok::Ident) {
        std::vector<Token> names;
        do {
            names.push_back(ExpectIdent());
        } while (AcceptSymbol(","));
        const TypeInfo* type = nullptr;
        if (AcceptSymbol(":"))
            type = ParseType();
        NodePtr init;
        if (FTok.Is("=") || FTok.Is(":=")) {
            const Token at = FTok;
            Advance();
            init = ParseExpression();
            // The initialiser is evaluated once, now, and kept as a literal, so it can use only
            // what FEvalConst is able to compute at parse time.
            auto lit = MakeNode(NK::Literal, at);
            lit->Value = ConstValue(*init, at);
            init = std::move(lit);
        }
        ExpectSymbol(";");
        for (const Token& n : names) {
            const QString lower = n.Lower;
            if (global) {
                if (FProgram.GlobalIndex.contains(lower) || FProgram.Routines.contains(lower))
                    Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(n.Text), n);
                const int slot = FProgram.AddGlobal(lower, type);
                if (init) {
                    // Each name needs a node of its own because a node has a single owner: 'x, y:
                    // Integer = 5' stores two literals.
                    auto copy = MakeNode(NK::Literal, n);
                    copy->Value = init->Value;
                    FProgram.GlobalInit[slot] = std::move(copy);
                }
            } else {
                if (FScope->Locals.contains(lower))
                    Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(n.Text), n);
                const int slot = AddLocal(lower, type);
                if (init) {
                    Routine* r = FScope->Owner;
                    // The initialiser becomes an ordinary assignment, placed in the routine's Body
                    // before its statements are parsed; ParseRoutine appends those behind it.
                    auto assign = MakeNode(NK::Assign, n);
                    assign->A = MakeNode(NK::Local, n);
                    assign->A->Slot = slot;
                    assign->A->Type = type;
                    assign->B = MakeNode(NK::Literal, n);
                    assign->B->Value = init->Value;
                    // Initialised locals get their value at the start of every call.
                    if (!r->Body)
                        r->Body = MakeNode(NK::Block, n);
                    r->Body->Kids.push_back(std::move(assign));
                }
            }
        }
    }
}

void Parser::ParseConstSection(bool global) {
    while (FTok.Kind == Tok::Ident) {
        const Token name = ExpectIdent();
        if (AcceptSymbol(":"))
            ParseType();
        const Token at = FTok;
        ExpectSymbol("=");
        NodePtr e = ParseExpression();
        const Variant v = ConstValue(*e, at);
        ExpectSymbol(";");
        if (global)
            FProgram.Consts.insert(name.Lower, v);
        else
            FScope->Consts.insert(name.Lower, v);
    }
}

void Parser::ParseTypeSection() {
    while (FTok.Kind == Tok::Ident) {
        const Token name = ExpectIdent();
        ExpectSymbol("=");
        const TypeInfo* t = ParseType();
        ExpectSymbol(";");
        FProgram.TypeNames.insert(name.Lower, t);
    }
}

const TypeInfo* Parser::NewType(TypeInfo info) {
    FProgram.Types.push_back(std::make_unique<TypeInfo>(std::move(info)));
    return FProgram.Types.back().get();
}

// Returns nullptr for types that are accepted but not described, such as sets, pointers and
// unknown names, so nullptr is a normal result and not a failure. Forms that start with a keyword,
// symbol or number are told apart first; what remains must start with a name.
const TypeInfo* Parser::ParseType() {
    AcceptKeyword("packed");
    if (AcceptKeyword("array")) {
        std::vector<std::pair<qint64, qint64>> bounds;
        if (AcceptSymbol("[")) {
            do {
                const Token bt = FTok;
                NodePtr lo = ParseLevel(1);
                ExpectSymbol("..");
                NodePtr hi = ParseLevel(1);
                const qint64 l = ToInt(ConstValue(*lo, bt)), h = ToInt(ConstValue(*hi, bt));
                // Testing h < l first rejects 5..1, while equal bounds give one element. The span
                // is capped: 0..10000000 still passes, 0..10000001 does not.
                if (h < l || h - l > 10000000)
                    Error(QStringLiteral("Limiti dell'array non validi"), bt);
                bounds.emplace_back(l, h);
            } while (AcceptSymbol(","));
            ExpectSymbol("]");
        }
        ExpectKeyword("of");
        const TypeInfo* element = ParseType();
        if (bounds.empty()) {
            TypeInfo t;
            t.Kind = TypeInfo::Array;
            t.Element = element;
            return NewType(t);
        }
        // Built from the last dimension outwards: array[1..3, 0..9] first makes 0..9 of the
        // element type, then 1..3 of that, so the returned type is the leftmost dimension.
        for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
            TypeInfo t;
            t.Kind = TypeInfo::Array;
            t.Dynamic = false;
            t.Low = it->first;
            t.High = it->second;
            t.Element = element;
            element = NewType(t);
        }
        return element;
    }
    if (FTok.IsKeyword("record"))
        Error(QStringLiteral("Costrutto non supportato: tipo 'record'"), FTok);
    if (AcceptSymbol("^")) {
        ExpectIdent();
        return nullptr;
    }
    if (AcceptSymbol("(")) {
        // Enumeration: its names become integer constants 0, 1, ...
        qint64 ordinal = 0;
        do {
            const Token n = ExpectIdent();
            // The names go where constants of the current section go: (A, B, C) inserts A = 0, B =
            // 1, C = 2 into the routine's scope, or into the program's outside a routine.
            if (FScope)
                FScope->Consts.insert(n.Lower, MakeInt(ordinal++));
            else
                FProgram.Consts.insert(n.Lower, MakeInt(ordinal++));
        } while (AcceptSymbol(","));
        ExpectSymbol(")");
        return SimpleType(QStringLiteral("integer"), FProgram.Types);
    }
    // A subrange such as 1..10 is plain Integer; its bounds are parsed and dropped, so they
    // restrict nothing.
    if (FTok.Kind == Tok::Int || FTok.Is("-")) {
        ParseLevel(1);
        ExpectSymbol("..");
        ParseLevel(1);
        return SimpleType(QStringLiteral("integer"), FProgram.Types);
    }
    if (FTok.Kind != Tok::Ident)
        Expected(QStringLiteral("un tipo"));
    const Token name = ExpectIdent();
    // 'set' reaches the parser as an ordinary identifier, so only a following 'of' makes it a set
    // type.
    if (name.Lower == QLatin1String("set") && FTok.IsKeyword("of")) {
        Advance();
        ParseType();
        return nullptr;
    }
    while (AcceptSymbol("."))
        ExpectIdent();
    if (name.Lower.endsWith(QLatin1String("string")) && AcceptSymbol("[")) {
        ParseExpression();
        ExpectSymbol("]");
    }
    if (const TypeInfo* t = FProgram.TypeNames.value(name.Lower, nullptr))
        return t;
    return SimpleType(name.Lower, FProgram.Types);
}

// Runs after 'procedure' or 'function' was consumed. It reads the header, then either stops at
// 'forward' or goes on to the local sections and the body. The body of a forward routine fills the
// same Routine object, so holders of that shared_ptr see the completed routine. Its header is
// parsed afresh, which is why parameters and slots are cleared first; otherwise numbering would
// continue after the forward's slots.
void Parser::ParseRoutine(bool isFunction) {
    if (FScope)
        Error(QStringLiteral("Costrutto non supportato: routine annidate"), FTok);
    const Token name = ExpectIdent();
    std::shared_ptr<Routine> routine = FProgram.Routines.value(name.Lower);
    if (routine && routine->HasBody)
        Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(name.Text), name);
    if (!routine && FProgram.GlobalIndex.contains(name.Lower))
        Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(name.Text), name);
    const bool wasForward = routine != nullptr;
    if (!routine)
        routine = std::make_shared<Routine>();
    routine->Name = name.Text;
    routine->IsFunction = isFunction;
    routine->Line = name.Line;
    routine->Params.clear();
    routine->SlotTypes.clear();
    routine->Body.reset();

    Scope scope;
    scope.Owner = routine.get();
    FScope = &scope;
    // FScope points at a local of this method. The guard clears it on every way out, thrown errors
    // included, so no dangling pointer remains and the main block counts as global.
    struct Reset {
        Parser* P;
        ~Reset() { P->FScope = nullptr; }
    } reset{this};

    if (AcceptSymbol("(")) {
        if (!FTok.Is(")")) {
            do {
                Param::Mode mode = Param::ByValue;
                if (AcceptKeyword("var"))
                    mode = Param::ByVar;
                else if (AcceptKeyword("const"))
                    mode = Param::ByConst;
                else if (FTok.Kind == Tok::Ident && FTok.Lower == QLatin1String("out")) {
                    // "out x" passes by reference; a parameter may also be called out.
                    Lexer probe = FLexer;
                    // The copied lexer looks one token further without moving the real one: in
                    // 'out x' it sees an identifier, in 'out: Integer' it sees ':', which makes
                    // out the parameter's name.
                    if (probe.Next().Kind == Tok::Ident) {
                        Advance();
                        mode = Param::ByVar;
                    }
                }
                std::vector<Token> names;
                do {
                    names.push_back(ExpectIdent());
                } while (AcceptSymbol(","));
                const TypeInfo* type = nullptr;
                if (AcceptSymbol(":")) {
                    if (AcceptKeyword("array")) {
                        ExpectKeyword("of");
                        ParseType();
                    } else {
                        type = ParseType();
                    }
                }
                bool hasDefault = false;
                Variant def;
                if (FTok.Is("=")) {
                    const Token at = FTok;
                    Advance();
                    NodePtr e = ParseExpression();
                    def = ConstValue(*e, at);
                    hasDefault = true;
                }
                // Mode, type and default apply to each name of the group. Params and slots grow
                // together, so parameter i sits in slot i.
                for (const Token& n : names) {
                    if (scope.Locals.contains(n.Lower))
                        Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(n.Text), n);
                    Param p;
                    p.Name = n.Text;
                    p.PassMode = mode;
                    p.Type = type;
                    p.HasDefault = hasDefault;
                    p.Default = def;
                    routine->Params.push_back(p);
                    AddLocal(n.Lower, type);
                }
            } while (AcceptSymbol(";"));
        }
        ExpectSymbol(")");
    }
    // ResultType is not cleared above: if the body of a forward function omits the type, the one
    // from the forward stays.
    if (isFunction && AcceptSymbol(":"))
        routine->ResultType = ParseType();
    if (isFunction) {
        routine->ResultSlot = AddLocal(QStringLiteral("result"), routine->ResultType);
    }
    ExpectSymbol(";");
    // Directives.
    for (;;) {
        if (FTok.Kind == Tok::Ident && FTok.Lower == QLatin1String("forward")) {
            Advance();
            ExpectSymbol(";");
            if (wasForward)
                Error(QStringLiteral("Identificatore ridichiarato: '%1'").arg(name.Text), name);
            // Stored with HasBody still false; ParseProgram raises an error if no body follows.
            FProgram.Routines.insert(name.Lower, routine);
            return;
        }
        if (FTok.Kind == Tok::Ident &&
            (FTok.Lower == QLatin1String("overload") || FTok.Lower == QLatin1String("stdcall") ||
             FTok.Lower == QLatin1String("register"))) {
            Advance();
            ExpectSymbol(";");
            continue;
        }
        break;
    }
    FProgram.Routines.insert(name.Lower, routine); // visible to its own body
    for (;;) {
        if (AcceptKeyword("var"))
            ParseVarSection(false);
        else if (AcceptKeyword("const"))
            ParseConstSection(false);
        else if (AcceptKeyword("type"))
            ParseTypeSection();
        else if (FTok.IsKeyword("procedure") || FTok.IsKeyword("function"))
            Error(QStringLiteral("Costrutto non supportato: routine annidate"), FTok);
        else
            break;
    }
    const Token begin = FTok;
    ExpectKeyword("begin");
    NodePtr body = ParseStatementList({"end"});
    ExpectKeyword("end");
    ExpectSymbol(";");
    // Body exists here only if ParseVarSection put initialisers into it. The parsed statements are
    // then moved behind them; otherwise the parsed block is taken over as it is.
    if (routine->Body) {
        // Initialisers of local variables run first.
        for (auto& k : body->Kids)
            routine->Body->Kids.push_back(std::move(k));
    } else {
        routine->Body = std::move(body);
    }
    routine->Body->Line = begin.Line;
    routine->HasBody = true;
}

// ---------------------------------------------------------------- statements

NodePtr Parser::ParseStatementList(std::initializer_list<const char*> terminators) {
    // The terminator is left for the caller, which lets ParseTry see which of its two words ended
    // the list. Each round eats a ';', returns or throws, so the loop also stops at the end of the
    // text, where ParseStatement returns nullptr without moving.
    auto block = MakeNode(NK::Block, FTok);
    for (;;) {
        if (NodePtr s = ParseStatement())
            block->Kids.push_back(std::move(s));
        if (AcceptSymbol(";"))
            continue;
        for (const char* t : terminators)
            if (FTok.IsKeyword(t))
                return block;
        Expected(QStringLiteral("';'"));
    }
}

// Parses one statement, or returns nullptr for an empty one and leaves the token that ended it to
// the caller. Bodies in the tree can therefore be null, as in 'while x do;'.
NodePtr Parser::ParseStatement() {
    // Each nested statement is a nested C++ call, so the limit keeps deep scripts from exhausting
    // the call stack. Leave lowers the count again on return.
    if (++FDepth > kMaxNesting)
        Error(QStringLiteral("Istruzioni annidate troppo in profondità"), FTok);
    struct Leave {
        int& D;
        ~Leave() { --D; }
    } leave{FDepth};

    const Token at = FTok;
    if (FTok.Kind == Tok::Keyword) {
        if (AcceptKeyword("begin")) {
            NodePtr b = ParseStatementList({"end"});
            ExpectKeyword("end");
            return b;
        }
        if (AcceptKeyword("if"))
            return ParseIf();
        if (AcceptKeyword("case"))
            return ParseCase();
        if (AcceptKeyword("for"))
            return ParseFor();
        if (AcceptKeyword("while")) {
            auto n = MakeNode(NK::While, at);
            n->A = ParseExpression();
            ExpectKeyword("do");
            // Only the body counts as inside the loop for the break and continue test below; the
            // condition does not.
            ++FLoopDepth;
            n->B = ParseStatement();
            --FLoopDepth;
            return n;
        }
        if (AcceptKeyword("repeat")) {
            auto n = MakeNode(NK::Repeat, at);
            ++FLoopDepth;
            NodePtr body = ParseStatementList({"until"});
            --FLoopDepth;
            n->Kids = std::move(body->Kids);
            ExpectKeyword("until");
            n->A = ParseExpression();
            return n;
        }
        if (AcceptKeyword("try"))
            return ParseTry();
        if (AcceptKeyword("raise")) {
            auto n = MakeNode(NK::Raise, at);
            // A bare raise is recognised by a token that can follow a statement; A then stays
            // null.
            if (!FTok.Is(";") && !FTok.IsKeyword("end") && !FTok.IsKeyword("else") &&
                !FTok.IsKeyword("except") && !FTok.IsKeyword("finally") && !FTok.IsKeyword("until"))
                n->A = ParseExpression();
            return n;
        }
        if (AcceptKeyword("with"))
            return ParseWith();
        if (FTok.IsKeyword("goto") || FTok.IsKeyword("label"))
            Error(QStringLiteral("Costrutto non supportato: '%1'").arg(FTok.Text), FTok);
        // An empty statement before end/else/until/except/finally.
        return nullptr;
    }
    if (FTok.Is(";") || FTok.Kind == Tok::End)
        return nullptr;
    // exit, break and continue are identifiers, not keywords, so a variable of that name takes
    // precedence and the word is then parsed as a normal designator.
    if (FTok.Kind == Tok::Ident && (!FScope || !FScope->Locals.contains(FTok.Lower)) &&
        !FProgram.GlobalIndex.contains(FTok.Lower)) {
        if (FTok.Lower == QLatin1String("exit")) {
            Advance();
            auto n = MakeNode(NK::Exit, at);
            if (AcceptSymbol("(")) {
                if (!FTok.Is(")")) {
                    if (!FScope || !FScope->Owner->IsFunction)
                        Error(QStringLiteral("Exit con un valore è ammesso solo in una funzione"), at);
                    n->A = ParseExpression();
                    // The node carries the slot and type of Result, where the value belongs. Plain
                    // Exit and Exit() leave A null.
                    n->Slot = FScope->Owner->ResultSlot;
                    n->Type = FScope->Owner->ResultType;
                }
                ExpectSymbol(")");
            }
            return n;
        }
        if (FTok.Lower == QLatin1String("break") || FTok.Lower == QLatin1String("continue")) {
            const bool isBreak = FTok.Lower == QLatin1String("break");
            if (FLoopDepth == 0)
                Error(QStringLiteral("'%1' fuori da un ciclo").arg(FTok.Text), FTok);
            Advance();
            return MakeNode(isBreak ? NK::Break : NK::Continue, at);
        }
    }
    if (FTok.Kind != Tok::Ident && FTok.Kind != Tok::VarRef && !FTok.Is("("))
        Error(QStringLiteral("Errore di sintassi: '%1' inatteso").arg(FTok.Describe()), FTok);

    NodePtr target = FTok.Kind == Tok::Ident ? ParseDesignator(true) : ParseFactor();
    if (FTok.Is(":=")) {
        const Token op = FTok;
        Advance();
        if (!IsLvalue(*target)) {
            if (target->Kind == NK::Name)
                Error(QStringLiteral("Identificatore sconosciuto: '%1'").arg(target->Name), at);
            Error(QStringLiteral("Impossibile assegnare a questa espressione"), op);
        }
        auto n = MakeNode(NK::Assign, op);
        n->A = std::move(target);
        n->B = ParseExpression();
        return n;
    }
    // Without ':=' the designator must be of a kind that can stand as a call. A lone variable, as
    // in 'Total;', is a Local or Global node and gets the message that ':=' was expected.
    switch (target->Kind) {
    case NK::Call:
    case NK::Builtin:
    case NK::FuncCall:
    case NK::MethodCall:
    case NK::Member:
    case NK::Name:
    case NK::Index:
        break;
    default:
        Expected(QStringLiteral("':='"));
    }
    auto n = MakeNode(NK::CallStmt, at);
    n->A = std::move(target);
    return n;
}

bool Parser::IsLvalue(const Node& n) const {
    switch (n.Kind) {
    case NK::Local:
    case NK::Global:
    case NK::Member:
    case NK::Index:
        return true;
    case NK::Name:
        return !n.WithSlots.empty(); // a property of a 'with' object
    default:
        return false;
    }
}

// 'if' is already consumed. The else is taken right after the inner statement, so in 'if a then if
// b then x else y' it belongs to 'if b'. C is null without an else and also when the else
// statement is empty.
NodePtr Parser::ParseIf() {
    auto n = MakeNode(NK::If, FTok);
    n->A = ParseExpression();
    ExpectKeyword("then");
    n->B = ParseStatement();
    if (AcceptKeyword("else"))
        n->C = ParseStatement();
    return n;
}

// Labels are folded to values, so an arm's Kids hold only Literal and Range nodes: '1, 3..5: S'
// gives Literal 1 and a Range from 3 to 5, with S in B. The ';' after the last arm is optional
// before else or end.
NodePtr Parser::ParseCase() {
    auto n = MakeNode(NK::Case, FTok);
    n->A = ParseExpression();
    ExpectKeyword("of");
    while (!FTok.IsKeyword("else") && !FTok.IsKeyword("end")) {
        auto arm = MakeNode(NK::CaseArm, FTok);
        do {
            const Token at = FTok;
            NodePtr lo = ParseExpression();
            auto label = MakeNode(NK::Literal, at);
            label->Value = ConstValue(*lo, at);
            if (AcceptSymbol("..")) {
                NodePtr hi = ParseExpression();
                auto range = MakeNode(NK::Range, at);
                range->A = std::move(label);
                range->B = MakeNode(NK::Literal, at);
                range->B->Value = ConstValue(*hi, at);
                arm->Kids.push_back(std::move(range));
            } else {
                arm->Kids.push_back(std::move(label));
            }
        } while (AcceptSymbol(","));
        ExpectSymbol(":");
        arm->B = ParseStatement();
        n->Kids.push_back(std::move(arm));
        if (!AcceptSymbol(";"))
            break;
    }
    if (AcceptKeyword("else") ||
        (FTok.Kind == Tok::Ident && FTok.Lower == QLatin1String("otherwise") && (Advance(), true)))
        n->C = ParseStatementList({"end"});
    ExpectKeyword("end");
    return n;
}

// A is the loop variable, B the start, C the limit and D the body; Flag marks downto. The variable
// must resolve to a plain local or global, and anything else is refused before the bounds are
// read.
NodePtr Parser::ParseFor() {
    auto n = MakeNode(NK::For, FTok);
    const Token var = ExpectIdent();
    n->A = ResolveIdent(var, true);
    if (n->A->Kind != NK::Local && n->A->Kind != NK::Global) {
        if (n->A->Kind == NK::Name)
            Error(QStringLiteral("Identificatore sconosciuto: '%1'").arg(var.Text), var);
        Error(QStringLiteral("La variabile del ciclo for deve essere una variabile semplice"), var);
    }
    ExpectSymbol(":=");
    n->B = ParseExpression();
    if (AcceptKeyword("downto"))
        n->Flag = true;
    else
        ExpectKeyword("to");
    n->C = ParseExpression();
    ExpectKeyword("do");
    ++FLoopDepth;
    n->D = ParseStatement();
    --FLoopDepth;
    return n;
}

// The word that ends the body decides the node kind. In a TryExcept node, Kids hold the 'on'
// handlers and C holds the else part or, with no handlers, the whole except block. C is null only
// when there are handlers without an else; an empty except block still gives an empty Block.
NodePtr Parser::ParseTry() {
    const Token at = FTok;
    NodePtr body = ParseStatementList({"except", "finally"});
    if (AcceptKeyword("finally")) {
        auto n = MakeNode(NK::TryFinally, at);
        n->A = std::move(body);
        n->B = ParseStatementList({"end"});
        ExpectKeyword("end");
        return n;
    }
    ExpectKeyword("except");
    auto n = MakeNode(NK::TryExcept, at);
    n->A = std::move(body);
    if (FTok.Kind == Tok::Ident && FTok.Lower == QLatin1String("on")) {
        while (FTok.Kind == Tok::Ident && FTok.Lower == QLatin1String("on")) {
            auto h = MakeNode(NK::OnHandler, FTok);
            Advance();
            Token first = ExpectIdent();
            // Without ':' the first identifier is the class itself: 'on EError do' sets Name to
            // EError and makes no variable, while 'on E: EError do' gives E a slot.
            if (AcceptSymbol(":")) {
                const Token cls = ExpectIdent();
                h->Name = cls.Text;
                // The exception variable lives in a slot of its own.
                if (FScope) {
                    h->Slot = AddLocal(first.Lower, nullptr);
                } else {
                    h->Slot = FProgram.AddGlobal(first.Lower, nullptr);
                    // Flag tells a global slot from a routine slot, as it does in ParseWith.
                    h->Flag = true;
                }
            } else {
                h->Name = first.Text;
            }
            ExpectKeyword("do");
            h->B = ParseStatement();
            n->Kids.push_back(std::move(h));
            if (!AcceptSymbol(";"))
                break;
        }
        if (AcceptKeyword("else"))
            n->C = ParseStatementList({"end"});
    } else {
        n->C = ParseStatementList({"end"});
    }
    ExpectKeyword("end");
    return n;
}

// Several objects nest from left to right: 'with a, b do S' becomes With(a, With(b, S)). While the
// body is parsed their slots lie on FWithSlots; afterwards that stack is cut back to its former
// size, so names behind the statement no longer see the objects.
NodePtr Parser::ParseWith() {
    const Token at = FTok;
    std::vector<NodePtr> objects;
    do {
        objects.push_back(ParseExpression());
    } while (AcceptSymbol(","));
    ExpectKeyword("do");
    // Each object is kept in a hidden slot; names inside look there first.
    std::vector<NodePtr> withNodes;
    const size_t saved = FWithSlots.size();
    for (auto& o : objects) {
        auto w = MakeNode(NK::With, at);
        w->A = std::move(o);
        if (FScope) {
            w->Slot = AddLocal(QString(), nullptr);
        } else {
            w->Slot = FProgram.AddGlobal(QString(), nullptr);
            w->Flag = true;
        }
        // Slot number and storage are packed into one int: local slot 3 becomes 6, global slot 3
        // becomes 7.
        FWithSlots.push_back(w->Slot * 2 + (w->Flag ? 1 : 0));
        withNodes.push_back(std::move(w));
    }
    NodePtr body = ParseStatement();
    FWithSlots.resize(saved);
    // Wrapping starts at the last object, which makes the first one the outermost node.
    for (auto it = withNodes.rbegin(); it != withNodes.rend(); ++it) {
        (*it)->B = std::move(body);
        body = std::move(*it);
    }
    return body;
}

// ---------------------------------------------------------------- expressions

} // namespace script
