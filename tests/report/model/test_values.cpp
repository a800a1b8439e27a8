// Typed reading and canonical writing of property values.

#include "ReportObject.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ReportValues, RealNumbersAcceptEitherSeparator)
{
    struct Case {
        const char* Text;
        // No value means that the text is refused.
        std::optional<double> Expected;
    };
    // Either separator is taken, but not both in one number. Blanks around it are ignored. "1e400"
    // is beyond the range of a double and is refused, not turned into infinity; "nan", "inf" and
    // hexadecimal are refused too, though C's own number parsing takes them.
    const Case cases[] = {
        {"26,45671", 26.45671},   {"26.45671", 26.45671}, {"-0,5", -0.5},    {"29.6666666666667", 29.6666666666667},
        {"718", 718.0},           {" 1,5 ", 1.5},         {"1e3", 1000.0},   {"", std::nullopt},
        {"abc", std::nullopt},    {"1,2.3", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e400", std::nullopt},  {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = ParseReportReal(QString::fromUtf8(c.Text));
        // Fatal on a mismatch, so the comparison below has a value on both sides.
        ASSERT_EQ(v.has_value(), c.Expected.has_value()) << c.Text;
        if (v) {
            EXPECT_DOUBLE_EQ(*v, *c.Expected) << c.Text;
        }
    }
}

TEST(ReportValues, CanonicalForms)
{
    EXPECT_EQ(FormatReportReal(139.84261), QStringLiteral("139.84261"));
    // The product is 1122.52041 on paper, but a double holds it only nearly; the formatter must
    // round the stray last digits away.
    EXPECT_EQ(FormatReportReal(37.7953 * 29.7), QStringLiteral("1122.52041"));
    EXPECT_EQ(FormatReportReal(2.0), QStringLiteral("2"));
    // Negative zero is written without its sign, so equal values give equal text.
    EXPECT_EQ(FormatReportReal(-0.0), QStringLiteral("0"));
    EXPECT_EQ(FormatReportBool(true), QStringLiteral("True"));
    // The result is an optional, so this passes only for a parsed false; an empty result would not
    // equal it.
    EXPECT_EQ(ParseReportBool(QStringLiteral("false")), false);
    EXPECT_EQ(ParseReportBool(QStringLiteral("Yes")), std::nullopt);
    EXPECT_EQ(ParseReportInt(QStringLiteral("-16777208")), -16777208);
    // A decimal point is fine as long as the value is whole; 3.5 is refused, not rounded.
    EXPECT_EQ(ParseReportInt(QStringLiteral("3.0")), 3);
    EXPECT_EQ(ParseReportInt(QStringLiteral("3.5")), std::nullopt);
}

TEST(ReportValues, ColoursIncludingSystemColours)
{
    TReportObject o(QStringLiteral("TfrxMemoView"));
    // In hexadecimal this is FF000008 and the one below 80000008: the same low byte under two
    // different top bytes. Both have to be taken as system colours.
    o.SetProperty(QStringLiteral("Font.Color"), QStringLiteral("-16777208"));
    o.SetProperty(QStringLiteral("Frame.Color"), QStringLiteral("-2147483640")); // old spelling of window text
    o.SetProperty(QStringLiteral("Color"), QStringLiteral("255"));
    EXPECT_EQ(o.ColorProperty(u"Font.Color"), clWindowText);
    EXPECT_TRUE(IsSystemColor(o.ColorProperty(u"Frame.Color")));
    EXPECT_EQ(ReportColorToQColor(o.ColorProperty(u"Frame.Color")), QColor(0, 0, 0));
    EXPECT_EQ(ReportColorToQColor(o.Color()), QColor(255, 0, 0)); // BGR: 255 is red
    EXPECT_EQ(ReportColorToQColor(clWindow), QColor(255, 255, 255));
    // Red goes to the lowest byte and blue to the third, so 12 34 56 turns into 563412.
    EXPECT_EQ(QColorToReportColor(QColor(0x12, 0x34, 0x56)), 0x563412);
}

TEST(ReportObject, TypedAccessorsReadWhatFilesWrite)
{
    TReportObject o(QStringLiteral("TfrxMemoView"));
    // Values are set as text, just as attributes hold them. The order matters: Left is second, and
    // a check further down expects it still at index 1.
    const std::pair<const char*, const char*> props[] = {
        {"Name", "Memo1"},           {"Left", "139,84261"},       {"Top", "3.77953"},
        {"Width", "52,91342"},       {"Height", "52.91342"},      {"Font.Charset", "1"},
        {"Font.Color", "0"},         {"Font.Height", "-37"},      {"Font.Name", "Arial"},
        {"Font.Style", "3"},         {"Frame.Typ", "15"},         {"Frame.Width", "1,5"},
        {"Frame.Style", "fsDash"},   {"HAlign", "haCenter"},      {"VAlign", "vaBottom"},
        {"Rotation", "90"},          {"Memo.Text", "a\r\nb"},
    };
    for (const auto& [k, v] : props)
        o.SetProperty(QString::fromLatin1(k), QString::fromLatin1(v));

    // With 37.7953 units to the centimetre, 139.84261 / 37.7953 = 3.7.
    EXPECT_NEAR(o.Left() / fr1cm, 3.7, 1e-6);
    EXPECT_NEAR(o.Height() / fr1cm, 1.4, 1e-6);
    const TReportFont f = o.Font();
    EXPECT_EQ(f.Name, QStringLiteral("Arial"));
    // A negative height gives the size in pixels without its sign. At 96 pixels and 72 points to
    // the inch, 37 * 72 / 96 = 27.75 points.
    EXPECT_EQ(f.PixelSize(), 37);
    EXPECT_DOUBLE_EQ(f.PointSize(), 27.75);
    // The style is a set of bits: 3 is 1 + 2, read as bold and italic, and the underline bit stays
    // clear.
    EXPECT_TRUE(f.Bold());
    EXPECT_TRUE(f.Italic());
    EXPECT_FALSE(f.Underline());
    const TReportFrame fr = o.Frame();
    // 15 is 1 + 2 + 4 + 8, one bit for each side of the frame.
    EXPECT_TRUE(fr.Left() && fr.Right() && fr.Top() && fr.Bottom());
    EXPECT_DOUBLE_EQ(fr.Width, 1.5);
    EXPECT_EQ(fr.Style, QStringLiteral("fsDash"));
    EXPECT_EQ(o.HAlign(), THAlign::Center);
    EXPECT_EQ(o.VAlign(), TVAlign::Bottom);
    EXPECT_EQ(o.Rotation(), 90);
    EXPECT_EQ(o.Text(), QStringLiteral("a\r\nb"));

    // Setters write the canonical form in place, keeping the order.
    o.SetLeft(3.2 * fr1cm);
    o.SetText(QStringLiteral("nuovo"));
    // 3.2 * 37.7953 = 120.94496, now written with a point although the old value had a comma.
    EXPECT_EQ(o.Property(u"Left"), QStringLiteral("120.94496"));
    EXPECT_EQ(o.Properties()[1].Name, QStringLiteral("Left"));
    EXPECT_EQ(o.Property(u"Memo.Text"), QStringLiteral("nuovo")); // the legacy name stays
    EXPECT_FALSE(o.HasProperty(u"Text"));
    o.SetHAlign(THAlign::Left);
    EXPECT_FALSE(o.HasProperty(u"HAlign")); // the default is not written
}

TEST(ReportObject, DefaultsAndParentFont)
{
    TReportObject band(QStringLiteral("TfrxMasterData"));
    band.SetProperty(QStringLiteral("Font.Name"), QStringLiteral("Tahoma"));
    band.SetProperty(QStringLiteral("Font.Height"), QStringLiteral("-11"));
    auto* memo = band.CreateChild(QStringLiteral("TfrxMemoView"), QStringLiteral("Memo1"));
    // The memo has no font properties of its own, so EffectiveFont takes the band's. Font() looks
    // at the memo alone and answers with the default, Arial.
    EXPECT_EQ(memo->EffectiveFont().Name, QStringLiteral("Tahoma"));
    EXPECT_EQ(memo->EffectiveFont().Height, -11);
    EXPECT_EQ(memo->Font().Name, QStringLiteral("Arial"));
    EXPECT_EQ(memo->Frame().Typ, 0);
    EXPECT_EQ(memo->HAlign(), THAlign::Left);
    EXPECT_EQ(memo->VAlign(), TVAlign::Top);
    EXPECT_TRUE(memo->Visible());
    memo->SetProperty(QStringLiteral("Left"), QStringLiteral("garbage"));
    // Text that isn't a number reads as 0 and doesn't throw, so one bad property can't stop the
    // use of an object.
    EXPECT_EQ(memo->Left(), 0.0);
    EXPECT_EQ(band.FindObject(u"MEMO1"), memo);
    EXPECT_EQ(memo->Parent(), &band);
}
