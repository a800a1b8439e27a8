/*
 * Pins down how variants become 32-bit integers: which values round, which texts parse, and where
 * the range ends with EConvertError.
 */
#include "Exception.h"
#include "Variant.h"

#include <gtest/gtest.h>

namespace {

TEST(VarToInt32, ConvertsIntegersRealsAndNumericTexts) {
    struct Case {
        Variant in;
        std::int32_t out;
    };
    // Halves go to the even neighbour: 2.5 gives 2, but 3.5 gives 4 and 5.5 gives 6. The text
    // "2,5" is read with a decimal comma and then rounds to 2 in the same way.
    const Case cases[] = {
        {Variant(3), 3},          {Variant(-7), -7},         {Variant(2.5), 2},
        {Variant(3.5), 4},        {Variant(5.5), 6},         {Variant(-2.5), -2},
        {Variant(2.4999), 2},     {Variant(QStringLiteral("18")), 18},
        {Variant(qlonglong(2147483647)), 2147483647},
        {Variant(QStringLiteral("2,5")), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VarToInt32(c.in), c.out) << c.in.toString().toStdString();
}

TEST(VarToInt32, RaisesOnNullTextAndOutOfRange) {
    // 2147483648 and -2147483649 each lie one step outside the signed range.
    const Variant bad[] = {Variant(), Variant(QStringLiteral("tre")), Variant(QStringLiteral("")),
                           Variant(qlonglong(2147483648LL)), Variant(-2147483649.0), Variant(1e300)};
    for (const auto& v : bad)
        EXPECT_THROW(VarToInt32(v), EConvertError) << v.toString().toStdString();
}

TEST(VarToUInt32, RejectsNegativeAndTooLarge) {
    EXPECT_EQ(VarToUInt32(Variant(qlonglong(4294967295LL))), 4294967295u);
    EXPECT_THROW(VarToUInt32(Variant(-1)), EConvertError);
    EXPECT_THROW(VarToUInt32(Variant(qlonglong(4294967296LL))), EConvertError);
}

} // namespace
