#pragma once
// Variants are QVariants. One conversion rule from variant to integer serves
// the spin edits and the answers of template scripts alike.

#include <QVariant>

#include <cstdint>

using Variant = QVariant;

// Null variant (the "empty value" of scripts and editors).
inline Variant NullVariant() { return QVariant(); }
bool VarIsNull(const Variant& v);

// An integer is taken unchanged; a real number is rounded to the nearest integer,
// halves to the even neighbour; a numeric text is read as a number. Null, a text
// that is not a number and a value outside the target range raise EConvertError.
std::int32_t VarToInt32(const Variant& v);
std::uint32_t VarToUInt32(const Variant& v);
std::int64_t VarToInt64(const Variant& v);
