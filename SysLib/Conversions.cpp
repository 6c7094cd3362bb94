#include "SysLib/Conversions.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "rtl/Filepaths.h"
#include "rtl/Numbertext.h"

std::string NumberFormatPattern(int digits, double x)
{
    const double threshold = digits >= 4 ? 0.01 : 0.1;
    const double magnitude = std::fabs(x);
    const bool fixed = (threshold < magnitude && magnitude < 1000.0) || x == 0.0;
    const std::string places = digits < 0 ? std::string(static_cast<std::size_t>(-digits), '#')
                                          : std::string(static_cast<std::size_t>(digits), '0');
    return fixed ? "##0." + places : "0." + places + "E+";
}

std::string FormatNumber(int digits, double x)
{
    return rtl::FormatFloat(NumberFormatPattern(digits, x), x);
}

std::string FormatNumber3(double x)
{
    return FormatNumber(3, x);
}

namespace {

// Rounds x down (or up) to `digits` decimals of x / 10^exponent and returns
// the result scaled by 10^-exponent, i.e. the rounded mantissa. The work is
// done on the 15-significant-digit decimal form of x, so that a value such as
// 0.29 (stored a hair below) is not pushed to 0.28, and no rounding happens
// before the floor or ceiling is taken.
double RoundMantissa(double x, int exponent, int digits, bool up)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific, 14);
    if (error != std::errc()) return 0.0;
    // buffer: d.dddddddddddddde[+-]X
    std::string significand;
    const char* p = buffer;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') significand += *p;
    int decimalExponent = 0;
    if (p < end) {
        ++p;
        if (p < end && *p == '+') ++p;
        std::from_chars(p, end, decimalExponent);
    }
    // |x| / 10^exponent * 10^digits == significand * 10^shift
    const int shift = decimalExponent - exponent - (static_cast<int>(significand.size()) - 1) + digits;
    std::string whole = significand;
    bool remainder = false;
    if (shift >= 0) {
        whole.append(static_cast<std::size_t>(shift), '0');
    } else {
        const std::size_t cut = static_cast<std::size_t>(-shift);
        if (cut >= whole.size()) {
            remainder = whole.find_first_not_of('0') != std::string::npos;
            whole = "0";
        } else {
            remainder = whole.find_first_not_of('0', whole.size() - cut) != std::string::npos;
            whole.resize(whole.size() - cut);
        }
    }
    const bool negative = std::signbit(x) && x != 0.0;
    // Away from zero when the rounding direction and the sign agree; the
    // step is added in decimal so the result stays exact.
    if (remainder && up != negative) {
        std::size_t i = whole.size();
        while (i > 0 && whole[i - 1] == '9') whole[--i] = '0';
        if (i == 0)
            whole.insert(whole.begin(), '1');
        else
            ++whole[i - 1];
    }
    const std::string text = whole + "e" + std::to_string(-digits);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}

std::string RoundNumberText(int digits, double x, bool up)
{
    if (!std::isfinite(x)) return rtl::FloatToStr(x);
    // The display split: mantissa and exponent text as FormatNumber shows x
    // with one more digit.
    const std::string shown = FormatNumber(digits + 1, x);
    const std::size_t e = shown.find('E');
    std::string exponentText;
    int exponent = 0;
    if (e != std::string::npos) {
        exponentText = shown.substr(e);
        const char* p = shown.data() + e + 1;
        const char* end = shown.data() + shown.size();
        if (p < end && *p == '+') ++p;
        std::from_chars(p, end, exponent);
    }
    return rtl::FloatToStr(RoundMantissa(x, exponent, digits, up)) + exponentText;
}

}  // namespace

std::string FloorNumberText(int digits, double x)
{
    return RoundNumberText(digits, x, false);
}

std::string CeilNumberText(int digits, double x)
{
    return RoundNumberText(digits, x, true);
}

std::string ReformatNumberText(const std::string& text, int digits)
{
    if (text.empty()) return text;
    std::string local = text;
    const std::size_t point = local.rfind('.');
    if (point != std::string::npos) local[point] = rtl::DecimalSeparator();
    double value = 0.0;
    if (!rtl::TryStrToFloat(local, value)) return local;
    return FormatNumber(digits, value);
}

std::string ReplaceChar(const std::string& text, char from, char to)
{
    if (from == to) return text;
    std::string result = text;
    for (char& c : result)
        if (c == from) c = to;
    return result;
}

std::string PointToLocalDecimal(const std::string& text)
{
    return ReplaceChar(text, '.', rtl::DecimalSeparator());
}

std::string LocalDecimalToPoint(const std::string& text)
{
    return ReplaceChar(text, rtl::DecimalSeparator(), '.');
}

std::string FloatToPointText(double x)
{
    std::string text = rtl::FloatToStr(x);
    const std::size_t separator = text.find(rtl::DecimalSeparator());
    if (separator != std::string::npos) text[separator] = '.';
    return text;
}

double PointTextToFloat(const std::string& text)
{
    std::string local = text;
    const std::size_t point = local.find('.');
    if (point != std::string::npos) local[point] = rtl::DecimalSeparator();
    return rtl::StrToFloat(local);
}

std::string FileNameWithoutExt(const std::string& path)
{
    const std::string name = rtl::ExtractFileName(path);
    // Cut at the extension itself (the last '.'), not at an earlier
    // occurrence of the same text inside the name.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}
