/*
 * Keeps table rows as packed 32-bit words in fixed-size chunks and moves a row there by way of one
 * edit buffer. Append zeroes that buffer, the field setters write slots and state bits into it,
 * and Post copies it whole behind the last record and moves the cursor there. Field getters and
 * cell reads both end in Read, which turns a slot and its state back into a variant. Fields reach
 * the buffer, cursor and text pool through the Impl of their table, so a field pointer is usable
 * only while its table lives. SetActive wipes all of this on opening as well as on closing.
 */
#include "MemTable.h"

#include "Exception.h"

#include <QHash>

#include <cstring>

namespace {

// Cell states, two bits per cell.
constexpr std::uint32_t StateNull = 0;
constexpr std::uint32_t StateInline = 1; // an integer, or a text of up to two non-NUL characters
constexpr std::uint32_t StatePooled = 2; // a text kept in the pool; the slot is its index

constexpr int RecordsPerChunk = 512;
constexpr int StatesPerWord = 16;

// Copies the bits instead of converting the value, so negatives survive the round trip through
// FromSlot: -1 is held as 0xFFFFFFFF.
std::uint32_t ToSlot(std::int32_t v) {
    std::uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

std::int32_t FromSlot(std::uint32_t u) {
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Accepts surrounding blanks and base 10 only: " 42 " gives 42, while "0x10", an empty text or a
// number beyond 32 bits raises the error. Callers treat null, and SetAsString an empty text,
// before coming here.
std::int32_t ParseInteger(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' non è un valore intero valido").arg(text));
    return v;
}

} // namespace

// An edit implies an open table: Append refuses a closed one, and Discard clears the editing flag
// whenever the table changes state.
struct TMemTable::Impl {
    // The position in this vector is the field's FIndex and also its slot number in a record. Held
    // by pointer so that a TMemField handed out by AddField keeps its address when the vector
    // grows.
    std::vector<std::unique_ptr<TMemField>> fields;
    bool active = false;
    bool editing = false;
    int recordCount = 0;
    // Ranges from 0 to recordCount; the value recordCount means past the end.
    int cursor = 0;

    // Layout of one record: fieldCount slots, then the state words.
    int stateWords = 0;
    int recordWords = 0;
    // Growing this vector moves pointers, not records, so posting never copies earlier rows.
    std::vector<std::unique_ptr<std::uint32_t[]>> chunks;
    std::vector<std::uint32_t> edit; // the record being edited

    // Append-only until Discard, because slots hold positions in it. A text replaced during an
    // edit therefore stays here.
    std::vector<QString> pool;
    QHash<QString, std::uint32_t> poolIndex;
    std::size_t poolBytes = 0;

    // Rounds the state words up: 16 fields need 1 word and 17 records' fields need 2, so 17 fields
    // make a record of 19 words. Must not run while chunks exist, since Record computes offsets
    // from recordWords.
    void Layout() {
        const int n = static_cast<int>(fields.size());
        stateWords = (n + StatesPerWord - 1) / StatesPerWord;
        recordWords = n + stateWords;
    }

    void Discard() {
        editing = false;
        recordCount = 0;
        cursor = 0;
        chunks.clear();
        edit.clear();
        pool.clear();
        poolIndex.clear();
        poolBytes = 0;
    }

    // Splits the number into chunk and offset: record 1000 lies in chunk 1 at row 488. Does no
    // range check; callers make sure that the chunk exists.
    const std::uint32_t* Record(int record) const {
        return chunks[static_cast<std::size_t>(record / RecordsPerChunk)].get() +
               static_cast<std::size_t>(record % RecordsPerChunk) * static_cast<std::size_t>(recordWords);
    }

    // Field 17 is found in the second state word, two bits up from the bottom.
    static std::uint32_t State(const std::uint32_t* rec, int fieldCount, int field) {
        const std::uint32_t word = rec[fieldCount + field / StatesPerWord];
        return (word >> (2 * (field % StatesPerWord))) & 3u;
    }

    // Clears the two old bits before setting the new ones; a plain OR would turn inline (1) into
    // an undefined state 3 when pooled (2) is written over it.
    static void SetState(std::uint32_t* rec, int fieldCount, int field, std::uint32_t state) {
        std::uint32_t& word = rec[fieldCount + field / StatesPerWord];
        const int shift = 2 * (field % StatesPerWord);
        word = (word & ~(3u << shift)) | (state << shift);
    }

    // Gives equal texts the same index. The lookup is case-sensitive, so "Abc" and "abc" take two
    // entries.
    std::uint32_t Intern(const QString& text) {
        const auto it = poolIndex.constFind(text);
        if (it != poolIndex.constEnd())
            return it.value();
        const auto index = static_cast<std::uint32_t>(pool.size());
        pool.push_back(text);
        poolIndex.insert(text, index);
        // The text's own buffer, the pool entry and a rough hash node.
        poolBytes += static_cast<std::size_t>(text.size()) * 2 + sizeof(QString) + 48;
        return index;
    }

    void StoreText(int field, const QString& text) {
        const int n = static_cast<int>(fields.size());
        // A NUL must go to the pool even in a short text, because Read takes a zero half of the
        // slot as the end of the text.
        bool fitsInline = text.size() <= 2;
        for (const QChar c : text)
            fitsInline = fitsInline && c.unicode() != 0;
        if (fitsInline) {
            // The first character goes in the low half and the second in the high half: "AB"
            // becomes 0x00420041. An empty text leaves slot 0, told apart from null by its state
            // bits alone.
            std::uint32_t slot = 0;
            if (text.size() > 0)
                slot = text[0].unicode();
            if (text.size() > 1)
                slot |= static_cast<std::uint32_t>(text[1].unicode()) << 16;
            edit[static_cast<std::size_t>(field)] = slot;
            SetState(edit.data(), n, field, StateInline);
        } else {
            edit[static_cast<std::size_t>(field)] = Intern(text);
            SetState(edit.data(), n, field, StatePooled);
        }
    }

    // The state is tested for null first, since slot 0 is also a valid integer, an empty text and
    // the first pool index. The field type comes next, as integers and short texts share the
    // inline state.
    Variant Read(const std::uint32_t* rec, int field) const {
        const int n = static_cast<int>(fields.size());
        const std::uint32_t state = State(rec, n, field);
        const std::uint32_t slot = rec[field];
        if (state == StateNull)
            return Variant();
        if (fields[static_cast<std::size_t>(field)]->DataType() == TFieldType::Integer)
            return Variant(static_cast<int>(FromSlot(slot)));
        if (state == StatePooled)
            return Variant(pool[slot]);
        QString text;
        if (slot & 0xFFFFu) {
            text.append(QChar(static_cast<char16_t>(slot & 0xFFFFu)));
            if (slot >> 16)
                text.append(QChar(static_cast<char16_t>(slot >> 16)));
        }
        return Variant(text);
    }

    // The record that field getters read: the one being edited, else the cursor's.
    const std::uint32_t* Current() const {
        // The edit buffer wins over the cursor, so getters see the new values before Post, and
        // moving the cursor during an edit does not change what they read.
        if (editing)
            return edit.data();
        if (active && cursor >= 0 && cursor < recordCount)
            return Record(cursor);
        return nullptr;
    }

    void RequireEditing(const TMemField& f) const {
        if (!editing)
            throw Exception(QStringLiteral("Impossibile modificare il campo '%1': nessun record in modifica")
                                .arg(f.FieldName()));
    }

    void CheckCell(int record, int field) const {
        if (!active)
            throw Exception(QStringLiteral("La tabella non è aperta"));
        if (record < 0 || record >= recordCount)
            throw Exception(QStringLiteral("Record %1 inesistente").arg(record));
        if (field < 0 || field >= static_cast<int>(fields.size()))
            throw Exception(QStringLiteral("Campo %1 inesistente").arg(field));
    }
};

// ---- TMemField ----

TMemField::TMemField(TMemTable* table, QString name, TFieldType type, int size, int index)
    : FTable(table), FFieldName(std::move(name)), FType(type), FSize(size), FIndex(index) {}

// On a text field the digits go through SetAsString and so obey the size limit too. The two
// setters hand over to each other only for the other's field type, so they cannot loop.
void TMemField::SetAsInteger(std::int32_t value) {
    auto& d = *FTable->d;
    d.RequireEditing(*this);
    if (FType == TFieldType::Integer) {
        d.edit[static_cast<std::size_t>(FIndex)] = ToSlot(value);
        TMemTable::Impl::SetState(d.edit.data(), static_cast<int>(d.fields.size()), FIndex, StateInline);
    } else {
        SetAsString(QString::number(value));
    }
}

void TMemField::SetAsString(const QString& value) {
    auto& d = *FTable->d;
    d.RequireEditing(*this);
    if (FType == TFieldType::Integer) {
        if (value.isEmpty())
            Clear();
        else
            SetAsInteger(ParseInteger(value));
        return;
    }
    d.StoreText(FIndex, FSize > 0 && value.size() > FSize ? value.left(FSize) : value);
}

// Zeroing the slot is for tidiness of the stored words; the null state is what readers test.
void TMemField::Clear() {
    auto& d = *FTable->d;
    d.RequireEditing(*this);
    d.edit[static_cast<std::size_t>(FIndex)] = 0;
    TMemTable::Impl::SetState(d.edit.data(), static_cast<int>(d.fields.size()), FIndex, StateNull);
}

bool TMemField::IsNull() const { return VarIsNull(Value()); }

QString TMemField::AsString() const {
    const Variant v = Value();
    if (VarIsNull(v))
        return QString();
    return FType == TFieldType::Integer ? QString::number(v.toInt()) : v.toString();
}

std::int32_t TMemField::AsInteger() const {
    const Variant v = Value();
    if (VarIsNull(v))
        return 0;
    return FType == TFieldType::Integer ? v.toInt() : ParseInteger(v.toString());
}

Variant TMemField::Value() const {
    const auto& d = *FTable->d;
    const std::uint32_t* rec = d.Current();
    return rec ? d.Read(rec, FIndex) : Variant();
}

// ---- TMemTable ----

TMemTable::TMemTable() : d(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl type.
TMemTable::~TMemTable() = default;

// Requires a closed table, when there are no chunks laid out with the old record width. Names are
// unique regardless of case, matching FindField.
TMemField* TMemTable::AddField(const QString& name, TFieldType type, int size) {
    if (d->active)
        throw Exception(QStringLiteral("Impossibile aggiungere il campo '%1' a una tabella aperta").arg(name));
    if (name.isEmpty())
        throw Exception(QStringLiteral("Il nome del campo è vuoto"));
    if (FindField(name))
        throw Exception(QStringLiteral("Il campo '%1' esiste già").arg(name));
    if (size < 0)
        throw Exception(QStringLiteral("Dimensione non valida per il campo '%1'").arg(name));
    const int index = static_cast<int>(d->fields.size());
    // Uses new directly because the constructor is private to TMemField and its friend TMemTable,
    // which make_unique is not.
    d->fields.emplace_back(new TMemField(this, name, type, type == TFieldType::Integer ? 0 : size, index));
    d->Layout();
    return d->fields.back().get();
}

int TMemTable::FieldCount() const { return static_cast<int>(d->fields.size()); }

TMemField* TMemTable::Field(int index) const {
    if (index < 0 || index >= FieldCount())
        throw Exception(QStringLiteral("Campo %1 inesistente").arg(index));
    return d->fields[static_cast<std::size_t>(index)].get();
}

TMemField* TMemTable::FindField(const QString& name) const {
    for (const auto& f : d->fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

bool TMemTable::Active() const { return d->active; }

void TMemTable::SetActive(bool active) {
    // Setting the same state again returns before Discard, so reopening an open table keeps its
    // records.
    if (active == d->active)
        return;
    d->Discard();
    d->active = active;
}

bool TMemTable::Editing() const { return d->editing; }

void TMemTable::Append() {
    if (!d->active)
        throw Exception(QStringLiteral("Impossibile aggiungere un record: la tabella non è aperta"));
    if (d->editing)
        Post();
    // All zeros means every state is null, as StateNull is 0. The size must equal recordWords
    // because Post copies the entire buffer.
    d->edit.assign(static_cast<std::size_t>(d->recordWords), 0u);
    d->editing = true;
}

void TMemTable::Post() {
    if (!d->active)
        throw Exception(QStringLiteral("Impossibile registrare il record: la tabella non è aperta"));
    if (!d->editing)
        throw Exception(QStringLiteral("Impossibile registrare il record: nessun record in modifica"));
    const int record = d->recordCount;
    // Records 0, 512, 1024 and so on start a new chunk. It has to be added before Record is called
    // for that number. Its words are uninitialised, but a row becomes readable only after the copy
    // below has filled it.
    if (record % RecordsPerChunk == 0)
        d->chunks.emplace_back(
            new std::uint32_t[static_cast<std::size_t>(RecordsPerChunk) * static_cast<std::size_t>(d->recordWords)]);
    auto* dst = const_cast<std::uint32_t*>(d->Record(record));
    std::copy(d->edit.begin(), d->edit.end(), dst);
    // Raised after the copy, so the count never includes an unfilled row.
    d->recordCount = record + 1;
    d->editing = false;
    d->cursor = record;
}

int TMemTable::RecordCount() const { return d->recordCount; }

Variant TMemTable::Cell(int record, int field) const {
    d->CheckCell(record, field);
    return d->Read(d->Record(record), field);
}

// Looks at the state bits without building a variant; an empty text is not null here.
bool TMemTable::CellIsNull(int record, int field) const {
    d->CheckCell(record, field);
    return Impl::State(d->Record(record), FieldCount(), field) == StateNull;
}

// Counts whole chunks, so one posted record already costs the space of 512.
std::size_t TMemTable::MemoryUsed() const {
    const std::size_t chunkBytes =
        static_cast<std::size_t>(RecordsPerChunk) * static_cast<std::size_t>(d->recordWords) * sizeof(std::uint32_t);
    return d->chunks.size() * chunkBytes + d->chunks.capacity() * sizeof(void*) +
           d->edit.capacity() * sizeof(std::uint32_t) + d->poolBytes + d->pool.capacity() * sizeof(QString);
}

void TMemTable::First() { d->cursor = 0; }

// Stops at recordCount, the position where Eof turns true and field getters read null unless a
// record is being edited.
void TMemTable::Next() {
    if (d->cursor < d->recordCount)
        ++d->cursor;
}

bool TMemTable::Eof() const { return !d->active || d->cursor >= d->recordCount; }

// Past the end it answers with the last record: with 3 records and the cursor at 3 the result is
// 2.
int TMemTable::RecNo() const {
    if (!d->active || d->recordCount == 0)
        return -1;
    return d->cursor < d->recordCount ? d->cursor : d->recordCount - 1;
}
