/*
 * Keeps one report template as a tree of TReportObject nodes owned through FRoot, and answers
 * questions about it by walking the root's children again on each call. No index or cache sits
 * beside the tree, so edits made directly on the nodes show up at once in the next query. The
 * constructor, Clear, SetRoot and TakeRoot all finish with a root in place, which is why the other
 * methods use FRoot without a null check. Pointers handed out are borrowed: they end when their
 * node is removed or the root is replaced.
 */
#include "ReportDocument.h"

#include <algorithm>

TReportDocument::TReportDocument()
{
    Clear();
}

TReportDocument::~TReportDocument() = default;

const QString& TReportDocument::ReportClassName()
{
    static const QString name = QStringLiteral("TfrxReport");
    return name;
}

const QString& TReportDocument::EmptyScript()
{
    static const QString script = QStringLiteral("begin\r\n\r\nend.");
    return script;
}

void TReportDocument::Clear()
{
    // Assigning the new root destroys the old tree, so node pointers obtained earlier dangle after
    // this call.
    FRoot = std::make_unique<TReportObject>(ReportClassName());
    FRoot->SetProperty(QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript"));
    FRoot->SetProperty(QStringLiteral("ScriptText.Text"), EmptyScript());
    Warnings.clear();
}

// A null root means an empty report, which keeps FRoot usable. That path also empties Warnings
// through Clear, while a real root leaves them as they are.
void TReportDocument::SetRoot(std::unique_ptr<TReportObject> root)
{
    if (!root)
        Clear();
    else
        FRoot = std::move(root);
}

std::unique_ptr<TReportObject> TReportDocument::TakeRoot()
{
    // The move leaves FRoot null until Clear builds a new root. Clear also drops Warnings, so a
    // caller who wants them must read them before taking the root.
    auto root = std::move(FRoot);
    Clear();
    return root;
}

std::vector<TReportObject*> TReportDocument::Pages() const
{
    std::vector<TReportObject*> out;
    for (auto* c : FRoot->Children())
        if (c->IsPage())
            out.push_back(c);
    return out;
}

// Narrower than Pages: data and dialog pages are left out.
std::vector<TReportObject*> TReportDocument::ReportPages() const
{
    std::vector<TReportObject*> out;
    for (auto* c : FRoot->Children())
        if (c->IsReportPage())
            out.push_back(c);
    return out;
}

TReportObject* TReportDocument::DataPage() const
{
    return FRoot->FindChildByClass(u"TfrxDataPage");
}

TReportObject* TReportDocument::FindObject(QStringView name) const
{
    return FRoot->FindObject(name);
}

std::vector<TReportObject*> TReportDocument::Bands(const TReportObject& page, TBandKind kind)
{
    std::vector<TReportObject*> out;
    // A node is a band only when its class has a band kind, so None never belongs to a real band
    // and is free to mean all of them.
    for (auto* c : page.Children())
        if (c->IsBand() && (kind == TBandKind::None || c->BandKind() == kind))
            out.push_back(c);
    return out;
}

// A missing Top reads as 0 and sorts accordingly. With stored tops 40, 0, 40 the result is the
// second band, then the first, then the third.
std::vector<TReportObject*> TReportDocument::BandsByTop(const TReportObject& page)
{
    auto bands = Bands(page);
    std::stable_sort(bands.begin(), bands.end(),
                     [](const TReportObject* a, const TReportObject* b) { return a->Top() < b->Top(); });
    return bands;
}

void TReportDocument::SetReportName(const QString& name)
{
    // Clearing a name that was never stored must not add an empty property to the template. A name
    // already stored is overwritten with the empty text, not removed.
    if (name.isEmpty() && !FRoot->HasProperty(u"ReportOptions.Name"))
        return;
    FRoot->SetProperty(QStringLiteral("ReportOptions.Name"), name);
}

bool TReportDocument::IsInherited() const
{
    return FRoot->ClassName() == QLatin1String("inherited");
}

TReportObject* TReportDocument::Collection(const char* name) const
{
    for (auto* c : FRoot->Children())
        if (c->Kind() == TObjectKind::Collection && c->ClassName() == QLatin1String(name))
            return c;
    return nullptr;
}

// Returns the existing collection or creates an empty one, so callers that end up with nothing to
// store must remove it again.
TReportObject& TReportDocument::EnsureCollection(const char* name)
{
    if (auto* c = Collection(name))
        return *c;
    // Collections go before the pages, where the designer writes them.
    int at = 0;
    // Stops at the first child that is not a collection. With Datasets, Variables and a page, at
    // becomes 2 and the page moves to index 3.
    while (at < FRoot->ChildCount() && FRoot->Child(at)->Kind() == TObjectKind::Collection)
        ++at;
    return *FRoot->InsertChild(at, std::make_unique<TReportObject>(QString::fromLatin1(name)));
}

QList<TReportDatasetRef> TReportDocument::Datasets() const
{
    QList<TReportDatasetRef> out;
    if (auto* c = Collection("Datasets"))
        for (auto* item : c->Children())
            out.append({item->Property(u"DataSet"), item->Property(u"DataSetName")});
    return out;
}

void TReportDocument::SetDatasets(const QList<TReportDatasetRef>& datasets)
{
    auto& c = EnsureCollection("Datasets");
    // TakeChild returns ownership, and the ignored result deletes the old item at once. Properties
    // other than the two written below are therefore lost on a rewrite.
    while (c.ChildCount() > 0)
        c.TakeChild(0);
    for (const auto& d : datasets) {
        auto* item = c.CreateChild(QStringLiteral("item"));
        item->SetProperty(QStringLiteral("DataSet"), d.DataSet);
        item->SetProperty(QStringLiteral("DataSetName"), d.DataSetName);
    }
    // An empty list leaves no Datasets element behind. The reference c is dead after this
    // statement.
    if (datasets.isEmpty())
        FRoot->TakeChild(FRoot->IndexOfChild(&c));
}

QList<TReportVariable> TReportDocument::Variables() const
{
    QList<TReportVariable> out;
    if (auto* c = Collection("Variables"))
        for (auto* item : c->Children()) {
            // Items of an unresolved inherited report only name the parent's variables.
            const QString name = item->HasProperty(u"Name") ? item->Property(u"Name")
                                                             : item->Property(u"InheritedName");
            out.append({name, item->Property(u"Value")});
        }
    return out;
}

// Rebuilds the collection from scratch in list order, in the same way as SetDatasets.
void TReportDocument::SetVariables(const QList<TReportVariable>& variables)
{
    auto& c = EnsureCollection("Variables");
    while (c.ChildCount() > 0)
        c.TakeChild(0);
    for (const auto& v : variables) {
        auto* item = c.CreateChild(QStringLiteral("item"));
        item->SetProperty(QStringLiteral("Name"), v.Name);
        // Variables reads a missing Value as empty text, so leaving it out loses nothing.
        if (!v.Value.isEmpty())
            item->SetProperty(QStringLiteral("Value"), v.Value);
    }
    if (variables.isEmpty())
        FRoot->TakeChild(FRoot->IndexOfChild(&c));
}

std::vector<TReportObject*> TReportDocument::Styles() const
{
    if (auto* c = Collection("Styles"))
        return c->Children();
    return {};
}

// The first match in stored order wins, ignoring case. An item without a Name compares as empty
// text.
TReportObject* TReportDocument::Style(QStringView name) const
{
    for (auto* s : Styles())
        if (s->Property(u"Name").compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return nullptr;
}
