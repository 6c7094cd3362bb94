#pragma once
// Text read from a file, made fit for a text control: the line breaks of any
// platform become one line break, and the other control characters that
// files carry (field marks, padding) are dropped, since a font draws them as
// empty boxes.

#include <QString>

#include <string>

namespace gui {

QString DisplayText(const std::string& text);

}  // namespace gui
