// Stand-in for the in-memory table while its library is not part of the build.
#include "MemTable.h"

#include "Exception.h"

// Fields sit behind unique_ptr so that the pointers AddField hands out stay valid while the vector
// grows. A record is one Variant per field, found by the field's index; editing holds the record
// between Append and Post.
struct TMemTable::Impl {
    std::vector<std::unique_ptr<TMemField>> fields;
    std::vector<std::vector<Variant>> records;
    std::vector<Variant> editing;
    bool active = false;
    bool inEdit = false;
    int cursor = 0;
};

TMemField::TMemField(TMemTable* table, QString name, TFieldType type, int size, int index)
    : FTable(table), FFieldName(std::move(name)), FType(type), FSize(size), FIndex(index) {}

// Works just between Append and Post. A text field stores the digits, so 7 becomes "7", and they
// are not cut to the field size.
void TMemField::SetAsInteger(std::int32_t value) {
    if (!FTable->d->inEdit)
        throw Exception(QStringLiteral("Nessun record in modifica"));
    FTable->d->editing[FIndex] = FType == TFieldType::Integer ? Variant(value) : Variant(QString::number(value));
}

// Text is cut to the field size, while an integer field converts it to a number first.
void TMemField::SetAsString(const QString& value) {
    if (!FTable->d->inEdit)
        throw Exception(QStringLiteral("Nessun record in modifica"));
    FTable->d->editing[FIndex] = FType == TFieldType::Integer ? Variant(VarToInt32(Variant(value))) : Variant(value.left(FSize));
}

void TMemField::Clear() {
    if (FTable->d->inEdit)
        FTable->d->editing[FIndex] = Variant();
}

// A record being edited hides the one under the cursor; with neither, the answer is null.
Variant TMemField::Value() const {
    const auto& d = *FTable->d;
    if (d.inEdit)
        return d.editing[FIndex];
    if (d.cursor >= 0 && d.cursor < int(d.records.size()))
        return d.records[d.cursor][FIndex];
    return Variant();
}

bool TMemField::IsNull() const { return VarIsNull(Value()); }
QString TMemField::AsString() const { return Value().toString(); }
std::int32_t TMemField::AsInteger() const { return VarToInt32(Value()); }

TMemTable::TMemTable() : d(std::make_unique<Impl>()) {}
TMemTable::~TMemTable() = default;

// The index is the field count before the new one is added. Add fields before Append, which sizes
// the record by that count.
TMemField* TMemTable::AddField(const QString& name, TFieldType type, int size) {
    d->fields.push_back(std::unique_ptr<TMemField>(new TMemField(this, name, type, size, int(d->fields.size()))));
    return d->fields.back().get();
}

int TMemTable::FieldCount() const { return int(d->fields.size()); }
TMemField* TMemTable::Field(int index) const { return d->fields.at(index).get(); }

TMemField* TMemTable::FindField(const QString& name) const {
    for (const auto& f : d->fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

bool TMemTable::Active() const { return d->active; }

// Closing discards the records and any unposted one; opening keeps what is there and just returns
// the cursor to the start.
void TMemTable::SetActive(bool active) {
    if (!active) {
        d->records.clear();
        d->inEdit = false;
    }
    d->active = active;
    d->cursor = 0;
}

// Starts from nulls, so an earlier record that was not posted is lost.
void TMemTable::Append() {
    if (!d->active)
        throw Exception(QStringLiteral("Tabella chiusa"));
    d->editing.assign(d->fields.size(), Variant());
    d->inEdit = true;
}

// Does nothing without a record in edit; otherwise the cursor ends on the new record.
void TMemTable::Post() {
    if (!d->inEdit)
        return;
    d->records.push_back(std::move(d->editing));
    d->inEdit = false;
    d->cursor = int(d->records.size()) - 1;
}

int TMemTable::RecordCount() const { return int(d->records.size()); }
Variant TMemTable::Cell(int record, int field) const { return d->records.at(record).at(field); }
bool TMemTable::CellIsNull(int record, int field) const { return VarIsNull(Cell(record, field)); }
void TMemTable::First() { d->cursor = 0; }
void TMemTable::Next() { ++d->cursor; }
bool TMemTable::Eof() const { return d->cursor >= int(d->records.size()); }
int TMemTable::RecNo() const { return d->records.empty() ? -1 : d->cursor; }
