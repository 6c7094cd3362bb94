#include "rtl/Numbertext.h"

#include "rtl/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string_view>
#include <vector>

namespace rtl {

namespace {

std::atomic<char> decimalSeparator{'.'};
std::atomic<char> thousandSeparator{','};

// The decimal form of a finite number: value = 0.d1d2d3... * 10^exponent.
// No leading or trailing zero digits; zero has no digits at all.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
};

void StripTrailingZeros(TDecimal& d)
{
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    if (d.Digits.empty()) d.Exponent = 0;
}

// Keeps the first `kept` digits (may be zero or negative), rounding half
// away from zero on the digits that are dropped.
void RoundDigits(TDecimal& d, int kept)
{
    if (kept >= static_cast<int>(d.Digits.size())) return;
    if (kept < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    const bool up = d.Digits[static_cast<size_t>(kept)] >= '5';
    d.Digits.resize(static_cast<size_t>(kept));
    if (up) {
        int i = kept - 1;
        while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') {
            d.Digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.Digits[static_cast<size_t>(i)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

// The digits and the exponent of std::to_chars's scientific form
// "d.ddde[+-]xx" of a positive value.
void ReadScientific(std::string_view text, TDecimal& d)
{
    const size_t e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.Digits.push_back(text[i]);
    int exponent = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+') ++first;
    std::from_chars(first, text.data() + text.size(), exponent);
    d.Exponent = exponent + 1;
}

// The value rounded to `precision` significant digits. The exact binary value
// is printed with spare digits and rounded here so that ties go away from zero
// rather than to even. std::to_chars ignores the C locale, which the GUI
// toolkit may have switched to one with a decimal comma.
TDecimal Decompose(double value, int precision)
{
    TDecimal d;
    d.Negative = std::signbit(value);
    if (value == 0) return d;
    char buffer[64];
    const int printed = precision + 24;
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, printed);
    d.Digits.reserve(static_cast<size_t>(printed) + 2);
    ReadScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), d);
    RoundDigits(d, precision);
    StripTrailingZeros(d);
    return d;
}

std::string NonFinite(double value)
{
    if (std::isnan(value)) return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// Digits of the fixed form: integer digits (may be empty) and fraction digits
// with exactly `decimals` places.
void FixedParts(const TDecimal& d, int decimals, std::string& integer, std::string& fraction)
{
    integer.clear();
    fraction.assign(static_cast<size_t>(std::max(decimals, 0)), '0');
    const int count = static_cast<int>(d.Digits.size());
    for (int i = 0; i < count; ++i) {
        const int place = d.Exponent - 1 - i;  // power of ten of this digit
        if (place >= 0) {
            if (integer.empty()) integer.assign(static_cast<size_t>(place) + 1, '0');
            integer[integer.size() - 1 - static_cast<size_t>(place)] = d.Digits[static_cast<size_t>(i)];
        } else if (-place <= decimals) {
            fraction[static_cast<size_t>(-place - 1)] = d.Digits[static_cast<size_t>(i)];
        }
    }
}

// ----- pattern-based formatting ---------------------------------------------

std::vector<std::string> SplitSections(const std::string& pattern)
{
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : pattern) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back().push_back(c);
    }
    return sections;
}

// What a section asks for, found by one scan of it.
struct TPatternInfo {
    int IntegerPlaceholders = 0;
    int IntegerForced = 0;  // placeholders from the first '0' up to the point
    int FractionPlaceholders = 0;
    int FractionForced = 0;  // placeholders up to the last '0' after the point
    bool Thousands = false;
    bool Scientific = false;
};

bool IsExponentStart(const std::string& s, size_t i)
{
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

TPatternInfo ScanSection(const std::string& s)
{
    TPatternInfo info;
    bool afterPoint = false;
    bool seenForced = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t end = s.find(c, i + 1);
            if (end == std::string::npos) break;
            i = end;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++info.FractionPlaceholders;
                if (c == '0') info.FractionForced = info.FractionPlaceholders;
            } else {
                ++info.IntegerPlaceholders;
                if (c == '0') seenForced = true;
                if (seenForced) ++info.IntegerForced;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            if (!afterPoint) info.Thousands = true;
        } else if (IsExponentStart(s, i)) {
            info.Scientific = true;
            break;
        }
    }
    return info;
}

// Renders one section for a value whose digits and fixed/scientific parts are
// already decided. `integer` holds every integer digit to print (already
// padded to the forced count), `fraction` the decimals to print.
std::string RenderSection(const std::string& s, const TPatternInfo& info, const std::string& integer,
                          const std::string& fraction, int exponent)
{
    std::string out;
    bool afterPoint = false;
    bool pointDone = false;
    int integerSeen = 0;
    int fractionSeen = 0;
    bool exponentDone = false;
    const int length = static_cast<int>(integer.size());
    const char separator = thousandSeparator.load();

    auto emitIntegerDigit = [&](int place) {
        out.push_back(integer[static_cast<size_t>(length - 1 - place)]);
        if (info.Thousands && place > 0 && place % 3 == 0) out.push_back(separator);
    };
    auto emitPoint = [&]() {
        if (!pointDone && !fraction.empty()) out.push_back(decimalSeparator.load());
        pointDone = true;
    };

    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t end = s.find(c, i + 1);
            if (end == std::string::npos) {
                out.append(s, i + 1, std::string::npos);
                break;
            }
            out.append(s, i + 1, end - i - 1);
            i = end;
        } else if (exponentDone) {
            out.push_back(c);
        } else if (c == '0' || c == '#') {
            if (!afterPoint) {
                const int place = info.IntegerPlaceholders - 1 - integerSeen;
                if (integerSeen == 0) {
                    // The first placeholder takes every digit the pattern has no room for.
                    for (int p = length - 1; p > place; --p) emitIntegerDigit(p);
                }
                if (place < length) emitIntegerDigit(place);
                ++integerSeen;
            } else {
                if (fractionSeen < static_cast<int>(fraction.size()))
                    out.push_back(fraction[static_cast<size_t>(fractionSeen)]);
                ++fractionSeen;
            }
        } else if (c == '.') {
            if (!afterPoint) {
                if (integerSeen == 0) {
                    for (int p = length - 1; p >= 0; --p) emitIntegerDigit(p);
                    integerSeen = 1;
                }
                afterPoint = true;
                emitPoint();
            }
        } else if (c == ',') {
            // Thousand separators are placed by the digits themselves.
        } else if (IsExponentStart(s, i)) {
            if (integerSeen == 0 && !afterPoint) {
                for (int p = length - 1; p >= 0; --p) emitIntegerDigit(p);
            }
            out.push_back(c);
            const bool plus = s[i + 1] == '+';
            size_t j = i + 2;
            int minimum = 0;
            while (j < s.size() && s[j] == '0') {
                ++minimum;
                ++j;
            }
            if (exponent < 0)
                out.push_back('-');
            else if (plus)
                out.push_back('+');
            std::string digits = std::to_string(std::abs(exponent));
            if (static_cast<int>(digits.size()) < minimum)
                digits.insert(0, static_cast<size_t>(minimum) - digits.size(), '0');
            out += digits;
            i = j - 1;
            exponentDone = true;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Formats `value` (its magnitude) with one section; `isZero` tells whether it
// rounded to zero.
std::string FormatWithSection(const std::string& section, double value, bool& isZero)
{
    const TPatternInfo info = ScanSection(section);
    TDecimal d = Decompose(value, 15);
    std::string integer, fraction;
    int exponent = 0;
    if (info.Scientific) {
        const int integerDigits = std::max(info.IntegerPlaceholders, 1);
        RoundDigits(d, integerDigits + info.FractionPlaceholders);
        if (!d.Digits.empty()) exponent = d.Exponent - integerDigits;
        integer.assign(static_cast<size_t>(integerDigits), '0');
        fraction.assign(static_cast<size_t>(info.FractionPlaceholders), '0');
        for (size_t i = 0; i < d.Digits.size(); ++i) {
            if (i < integer.size())
                integer[i] = d.Digits[i];
            else
                fraction[i - integer.size()] = d.Digits[i];
        }
    } else {
        RoundDigits(d, d.Exponent + info.FractionPlaceholders);
        FixedParts(d, info.FractionPlaceholders, integer, fraction);
        const size_t firstNonZero = integer.find_first_not_of('0');
        integer.erase(0, firstNonZero == std::string::npos ? integer.size() : firstNonZero);
        if (static_cast<int>(integer.size()) < info.IntegerForced)
            integer.insert(0, static_cast<size_t>(info.IntegerForced) - integer.size(), '0');
    }
    while (static_cast<int>(fraction.size()) > info.FractionForced && fraction.back() == '0') fraction.pop_back();
    isZero = d.Digits.empty();
    return RenderSection(section, info, integer, fraction, exponent);
}

// Blanks around a text are allowed by the parsers.
std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Parses an integer text into [minimum, maximum]; hexadecimal texts may use
// the full unsigned width (so "$FFFFFFFF" is -1 as a 32-bit value).
bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, uint64_t hexMaximum, int64_t& result)
{
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    bool hex = false;
    if (!s.empty() && s.front() == '$') {
        hex = true;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        hex = true;
        s.remove_prefix(2);
    }
    if (s.empty()) return false;
    uint64_t magnitude = 0;
    const uint64_t limit = hex ? hexMaximum : static_cast<uint64_t>(maximum) + 1;
    for (char c : s) {
        const int digit = hex ? HexDigitValue(c) : (IsDigit(c) ? c - '0' : -1);
        if (digit < 0) return false;
        const uint64_t base = hex ? 16 : 10;
        if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) return false;
        magnitude = magnitude * base + static_cast<uint64_t>(digit);
    }
    if (hex) {
        // Reinterpret the full-width pattern as a signed value of the target width.
        int64_t value;
        if (hexMaximum == std::numeric_limits<uint32_t>::max())
            value = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        else
            value = static_cast<int64_t>(magnitude);
        result = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value)) : value;
        if (result < minimum || result > maximum) return false;
        return true;
    }
    if (negative) {
        if (magnitude > static_cast<uint64_t>(maximum) + 1) return false;
        result = static_cast<int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<uint64_t>(maximum)) return false;
        result = static_cast<int64_t>(magnitude);
    }
    return result >= minimum;
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

char DecimalSeparator()
{
    return decimalSeparator.load();
}
void SetDecimalSeparator(char separator)
{
    decimalSeparator.store(separator);
}
char ThousandSeparator()
{
    return thousandSeparator.load();
}
void SetThousandSeparator(char separator)
{
    thousandSeparator.store(separator);
}

void LoadLocaleFormatSettings()
{
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const std::lconv* conventions = std::localeconv();
        // Separators are single characters here; a multi-byte one (the narrow
        // no-break space of several locales) would be cut into a broken
        // UTF-8 byte, so a blank stands in for it.
        auto single = [](const char* text, char fallback) {
            if (text == nullptr || text[0] == '\0') return '\0';
            const bool ascii = static_cast<unsigned char>(text[0]) < 0x80 && text[1] == '\0';
            return ascii ? text[0] : fallback;
        };
        if (const char separator = single(conventions->decimal_point, '\0')) SetDecimalSeparator(separator);
        if (const char separator = single(conventions->thousands_sep, ' ')) SetThousandSeparator(separator);
    }
    // The C library itself must keep reading and writing numbers with '.'.
    std::setlocale(LC_NUMERIC, "C");
}

TDecimalSeparatorScope::TDecimalSeparatorScope(char separator) : Saved(DecimalSeparator())
{
    SetDecimalSeparator(separator);
}

TDecimalSeparatorScope::~TDecimalSeparatorScope()
{
    SetDecimalSeparator(Saved);
}

namespace {

// The general form's layout of a decimal: fixed notation unless it needs more
// integer digits than `precision` or lies below 1E-4; then "d.dddE[-]x".
std::string GeneralText(const TDecimal& d, int precision)
{
    if (d.Digits.empty()) return "0";
    std::string out;
    if (d.Negative) out.push_back('-');
    const char separator = decimalSeparator.load();
    if (d.Exponent > precision || d.Exponent < -3) {
        out.push_back(d.Digits[0]);
        if (d.Digits.size() > 1) {
            out.push_back(separator);
            out.append(d.Digits, 1, std::string::npos);
        }
        out.push_back('E');
        out += std::to_string(d.Exponent - 1);
        return out;
    }
    if (d.Exponent <= 0) {
        out.push_back('0');
        out.push_back(separator);
        out.append(static_cast<size_t>(-d.Exponent), '0');
        out += d.Digits;
        return out;
    }
    const size_t integerDigits = static_cast<size_t>(d.Exponent);
    if (d.Digits.size() <= integerDigits) {
        out += d.Digits;
        out.append(integerDigits - d.Digits.size(), '0');
    } else {
        out.append(d.Digits, 0, integerDigits);
        out.push_back(separator);
        out.append(d.Digits, integerDigits, std::string::npos);
    }
    return out;
}

}  // namespace

std::string FloatToStrGeneral(double value, int precision)
{
    if (!std::isfinite(value)) return NonFinite(value);
    precision = std::clamp(precision, 1, 18);
    return GeneralText(Decompose(value, precision), precision);
}

std::string FloatToStrShortest(float value)
{
    if (!std::isfinite(value)) return NonFinite(value);
    if (value == 0) return "0";
    TDecimal d;
    d.Negative = std::signbit(value);
    // Without a precision std::to_chars writes the fewest digits that read
    // back to the same float: "d.ddde[+-]xx".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    ReadScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)), d);
    StripTrailingZeros(d);
    return GeneralText(d, 15);
}

std::string FloatToStr(double value)
{
    return FloatToStrGeneral(value, 15);
}

std::string FloatToStrFixed(double value, int digits)
{
    if (!std::isfinite(value)) return NonFinite(value);
    digits = std::max(digits, 0);
    TDecimal d = Decompose(value, 15);
    RoundDigits(d, d.Exponent + digits);
    std::string integer, fraction;
    FixedParts(d, digits, integer, fraction);
    std::string out;
    if (d.Negative && !d.Digits.empty()) out.push_back('-');
    out += integer.empty() ? "0" : integer;
    if (digits > 0) {
        out.push_back(decimalSeparator.load());
        out += fraction;
    }
    return out;
}

std::string FormatFloat(const std::string& pattern, double value)
{
    if (!std::isfinite(value)) return NonFinite(value);
    const std::vector<std::string> sections = SplitSections(pattern);
    auto has = [&](size_t i) { return sections.size() > i && !sections[i].empty(); };
    if (sections[0].empty() && sections.size() == 1) return FloatToStr(value);

    const double magnitude = std::fabs(value);
    bool isZero = false;
    if (value == 0 && has(2)) return FormatWithSection(sections[2], 0.0, isZero);
    if (value < 0 && has(1)) {
        std::string text = FormatWithSection(sections[1], magnitude, isZero);
        // A value that rounds to zero is not shown as negative.
        if (isZero) return FormatWithSection(sections[has(2) ? 2 : 0], 0.0, isZero);
        return text;
    }
    std::string text = FormatWithSection(sections[0], magnitude, isZero);
    if (isZero) {
        if (has(2) && value != 0) return FormatWithSection(sections[2], 0.0, isZero);
        return text;
    }
    if (value < 0) text.insert(0, 1, '-');
    return text;
}

std::string IntToStr(int64_t value)
{
    return std::to_string(value);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when `plain` (already checked: "[+-]digits[.digits][e[+-]digits]")
// names the largest finite double rounded to the significant digits it
// shows. Writers round to 15 or fewer digits, and the largest double rounded
// that way lies above it ("1.79769313486232E308", "1.798E+308"): such a text
// must load back as the largest double, not as a range error.
bool IsRoundedLargestDouble(std::string_view plain)
{
    size_t i = 0;
    if (i < plain.size() && (plain[i] == '+' || plain[i] == '-')) ++i;
    std::string digits;
    long long pointPosition = -1;
    for (; i < plain.size() && plain[i] != 'e'; ++i) {
        if (plain[i] == '.')
            pointPosition = static_cast<long long>(digits.size());
        else
            digits.push_back(plain[i]);
    }
    if (pointPosition < 0) pointPosition = static_cast<long long>(digits.size());
    long long exponent = 0;
    if (i < plain.size()) {
        const char* first = plain.data() + i + 1;
        if (*first == '+') ++first;
        const auto [end, error] = std::from_chars(first, plain.data() + plain.size(), exponent);
        // Far beyond any double either way; also keeps the sums below in range.
        if (error != std::errc() || end != plain.data() + plain.size() || exponent > 100000 || exponent < -100000)
            return false;
    }
    const size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return false;
    // value = 0.<digits> * 10^decimalExponent
    const long long decimalExponent = pointPosition - static_cast<long long>(lead) + exponent;
    digits.erase(0, lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    // The largest double has 309 decimal digits; more cannot be a rounding of it.
    if (digits.size() > 309) return false;

    char buffer[400];
    const double largest = std::numeric_limits<double>::max();
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, largest, std::chars_format::scientific,
                                            static_cast<int>(digits.size()) - 1);
    if (error != std::errc()) return false;
    // buffer: "d[.ddd]e+308"
    std::string rounded;
    const char* p = buffer;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') rounded.push_back(*p);
    rounded.erase(rounded.find_last_not_of('0') + 1);
    int roundedExponent = 0;
    if (p < end && p + 1 < end) {
        const char* first = p + 1;
        if (*first == '+') ++first;
        std::from_chars(first, end, roundedExponent);
    }
    return digits == rounded && decimalExponent == roundedExponent + 1;
}

bool TryStrToFloat(const std::string& text, double& value)
{
    std::string_view s = TrimBlanks(text);
    const char separator = decimalSeparator.load();
    std::string plain;
    plain.reserve(s.size());
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain.push_back(s[i++]);
    int mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        plain.push_back(s[i++]);
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == separator) {
        plain.push_back('.');
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            plain.push_back(s[i++]);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain.push_back(s[i++]);
        int exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) {
            plain.push_back(s[i++]);
            ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
    }
    if (i != s.size()) return false;
    // strtod_l with the C locale: immune to whatever locale the GUI toolkit set.
    errno = 0;
    char* end = nullptr;
    const double result = strtod_l(plain.c_str(), &end, CLocale());
    if (end != plain.c_str() + plain.size()) return false;
    if (errno == ERANGE && std::isinf(result)) {
        if (!IsRoundedLargestDouble(plain)) return false;
        value = std::copysign(std::numeric_limits<double>::max(), result);
        return true;
    }
    value = result;
    return true;
}

double StrToFloat(const std::string& text)
{
    double value = 0;
    if (!TryStrToFloat(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

bool TryStrToInt(const std::string& text, int& value)
{
    int64_t result = 0;
    if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                      std::numeric_limits<uint32_t>::max(), result))
        return false;
    value = static_cast<int>(result);
    return true;
}

int StrToInt(const std::string& text)
{
    int value = 0;
    if (!TryStrToInt(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

int64_t StrToInt64(const std::string& text)
{
    int64_t value = 0;
    if (!ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<uint64_t>::max(), value))
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

namespace {
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

int CompareText(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const int cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(const std::string& text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperAscii);
    return out;
}

std::string LowerCase(const std::string& text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

}  // namespace rtl
