#pragma once
// In-memory table: typed fields, records kept in append order, no index, no sort.
// Closing the table discards every record. Cells are stored compactly.

#include "Variant.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TMemTable;

enum class TFieldType { WideString, Integer };

class TMemField {
public:
    const QString& FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; } // UTF-16 characters, text fields only
    int Index() const { return FIndex; }
    TMemTable* Table() const { return FTable; }

    // Setters act on the record being edited (after Append, before Post).
    void SetAsInteger(std::int32_t value); // on a text field: the decimal text
    void SetAsString(const QString& value); // cut to Size on a text field; parsed on an integer field
    void Clear();                           // back to null

    // Getters read the current record (the one being edited, or the cursor's).
    bool IsNull() const;
    QString AsString() const; // null reads as an empty text
    std::int32_t AsInteger() const;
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

    void Append(); // a new last record, every field null, ready for editing
    void Post();   // stores the record being edited

    int RecordCount() const; // posted records
    // Read access for the report's dataset bridge.
    Variant Cell(int record, int field) const;
    bool CellIsNull(int record, int field) const;

    // A simple cursor for readers that iterate.
    void First();
    void Next();
    bool Eof() const;
    int RecNo() const; // 0-based, -1 when empty

private:
    friend class TMemField;
    struct Impl;
    std::unique_ptr<Impl> d;
};
