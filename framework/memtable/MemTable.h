#pragma once
// In-memory table: typed fields, records kept in append order, no index, no sort.
// Closing the table discards every record. Cells are stored compactly: one 32-bit
// slot per cell plus two state bits; texts of up to two characters sit in the slot,
// longer ones are kept once in a pool shared by all records of the table.
// Misuse (Append or Post on a closed table, a field write with no record being
// edited, a field added while open) raises Exception.

#include "Variant.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TMemTable;

enum class TFieldType { WideString, Integer };

class TMemField {
public:
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; } // UTF-16 characters, text fields only; 0 = no limit
    int Index() const { return FIndex; }
    TMemTable* Table() const { return FTable; }

    // Setters act on the record being edited (after Append, before Post).
    void SetAsInteger(std::int32_t value); // on a text field: the decimal text
    // Cut to Size on a text field. On an integer field the text is parsed (an empty
    // text makes the cell null); a text that is not a 32-bit integer raises EConvertError.
    void SetAsString(const QString& value);
    void Clear();                           // back to null

    // Getters read the current record (the one being edited, or the cursor's).
    bool IsNull() const;
    QString AsString() const; // null reads as an empty text
    std::int32_t AsInteger() const; // null reads as 0; a text that is no number raises EConvertError
    Variant Value() const; // null, a QString or an int

private:
    friend class TMemTable;
    TMemField(TMemTable* table, QString name, TFieldType type, int size, int index);
    TMemTable* FTable;
    QString FFieldName;
    TFieldType FType;
    int FSize;
    int FIndex;
};

class TMemTable {
public:
    TMemTable();
    ~TMemTable();
    TMemTable(const TMemTable&) = delete;
    TMemTable& operator=(const TMemTable&) = delete;

    // Fields are defined while the table is closed.
    TMemField* AddField(const QString& name, TFieldType type, int size = 0);
    int FieldCount() const;
    TMemField* Field(int index) const;
    TMemField* FindField(const QString& name) const; // case-insensitive, null when absent

    bool Active() const;
    void SetActive(bool active); // false discards every record, an unposted one too

    // A new last record, every field null, ready for editing. A record still being
    // edited is posted first, as a dataset does; nothing is dropped silently.
    void Append();
    void Post(); // stores the record being edited
    bool Editing() const;

    int RecordCount() const; // posted records
    // Read access for the report's dataset bridge.
    Variant Cell(int record, int field) const;
    bool CellIsNull(int record, int field) const;

    // Bytes held by the records and the text pool (not the field definitions).
    std::size_t MemoryUsed() const;

    // A simple cursor for readers that iterate. Post leaves it on the posted record;
    // opening the table puts it at the start.
    void First();
    void Next();
    bool Eof() const;
    int RecNo() const; // 0-based, -1 when empty

private:
    friend class TMemField;
    struct Impl;
    std::unique_ptr<Impl> d;
};
