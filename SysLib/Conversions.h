#pragma once
// Number text shared by every layer: the compact display form, rounding of a
// display text, and the '.'-based form in which every stored number is
// written whatever the user's locale.

#include <string>

// The pattern FormatNumber uses: fixed "##0.000" when threshold < |x| < 1000
// or x == 0 (threshold 0.01 for digits >= 4, else 0.1), exponent "0.000E+"
// otherwise. Positive digits are forced ('0'), negative ones optional ('#').
std::string NumberFormatPattern(int digits, double x);
// x in the display form above, with the locale's decimal separator.
std::string FormatNumber(int digits, double x);
std::string FormatNumber3(double x);
// x rounded down (up) to `digits` decimals of its display mantissa, in the
// display split of FormatNumber(digits + 1, x): the general form of the
// mantissa followed by the exponent text, if any. The rounding is applied to
// x itself, so the floor text never lies above x and the ceiling never below.
std::string FloorNumberText(int digits, double x);
std::string CeilNumberText(int digits, double x);
// A number text (which may use '.') shown again with FormatNumber(digits, ...).
// The empty text stays empty; a text that is no number comes back with its
// last '.' turned into the locale's separator, and nothing is raised.
std::string ReformatNumberText(const std::string& text, int digits);

// Every `from` character replaced by `to`.
std::string ReplaceChar(const std::string& text, char from, char to);
// Every '.' as the locale's decimal separator, and back.
std::string PointToLocalDecimal(const std::string& text);
std::string LocalDecimalToPoint(const std::string& text);
// The general float text of x with '.' as decimal separator.
std::string FloatToPointText(double x);
// Reads a number written with '.'; raises rtl::EConvertError for a text that
// is no number.
double PointTextToFloat(const std::string& text);

// The file-name part of a path without its extension ("a/b.c.ptu" -> "b.c").
std::string FileNameWithoutExt(const std::string& path);
