#pragma once
// Numbers to text and back in the forms the rest of the system relies on:
// the general form (up to 15 significant digits, "5E-8"-style exponents),
// pattern-based formatting ("##0.000", "0.000E+") and locale-aware parsing.
// The decimal separator is a process setting so that tests can switch it.

#include <cstdint>
#include <string>

namespace rtl {

// The process's decimal and thousand separators. They start as '.' and ','
// and are taken from the user's locale by LoadLocaleFormatSettings.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
char ThousandSeparator();
void SetThousandSeparator(char separator);
// Reads the separators of the user's LC_NUMERIC locale (program start-up).
void LoadLocaleFormatSettings();

// Sets the decimal separator for the lifetime of the object, then restores it.
class TDecimalSeparatorScope {
public:
    explicit TDecimalSeparatorScope(char separator);
    ~TDecimalSeparatorScope();
    TDecimalSeparatorScope(const TDecimalSeparatorScope&) = delete;
    TDecimalSeparatorScope& operator=(const TDecimalSeparatorScope&) = delete;

private:
    char Saved;
};

// General format with `precision` significant digits (1..18): fixed notation
// unless the number needs more integer digits than the precision or is below
// 1E-4 after rounding (0.0001 stays "0.0001", 0.00001 gives "1E-5"); then
// "d.dddE[-]x" with no '+' and no leading exponent zeros. Trailing zeros are
// dropped. NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStrGeneral(double value, int precision);
// A single-precision number (a header's 32-bit float) by the fewest
// significant digits that read back to the same float, laid out as the
// general format lays them out: 0.064f gives "0.064", not the
// "0.0640000030398369" of its double.
std::string FloatToStrShortest(float value);
// The default float-to-text: general format with 15 significant digits.
std::string FloatToStr(double value);
// Fixed notation with exactly `digits` decimals (no thousand separators).
std::string FloatToStrFixed(double value, int digits);
// Pattern-based formatting: '0' forced digit, '#' optional digit, '.' the
// decimal separator, ',' thousand separators, "E+"/"E-"/"e+"/"e-" followed by
// the minimum exponent digits ('0's), text in quotes copied, up to three
// sections separated by ';' (positive;negative;zero). Rounds half away from
// zero on the 15-significant-digit decimal form of the value.
std::string FormatFloat(const std::string& pattern, double value);

std::string IntToStr(int64_t value);
// The value of one hexadecimal digit ('0'-'9', 'a'-'f', 'A'-'F'); -1 for
// any other character.
int HexDigitValue(char c);

// Text to double in the process's locale form: optional blanks around,
// sign, digits with one decimal separator, optional exponent. Anything else
// raises EConvertError "'<text>' is not a valid floating point value", and
// so does a number beyond the double range, except the largest double
// rounded to fewer digits ("1.79769313486232E308", "1.798E+308"): that text
// is what the formatting functions write for it, so it reads back as the
// largest double (with its sign). Numbers too small for a double read as 0.
double StrToFloat(const std::string& text);
bool TryStrToFloat(const std::string& text, double& value);
// Text to a 32-bit integer (optional blanks around, sign, decimal digits, or
// '$'/"0x" hex). Otherwise EConvertError "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, int& value);
int64_t StrToInt64(const std::string& text);

// Case-insensitive comparison of ASCII texts (the platform's CompareText).
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);
std::string Trim(const std::string& text);

}  // namespace rtl
