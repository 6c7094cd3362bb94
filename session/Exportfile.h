#pragma once
// The file of a text export, written as the text is made: unit by unit into
// a temporary beside the target, renamed over it at the end (rtl/Textfile.h).
// What the export holds while it writes is one buffer of fixed size,
// however many units it writes.

#include <functional>
#include <string>

namespace rtl {
class TTextSink;
}

// How an export ended.
enum class TExportEnd { Written, Stopped, Failed };

// `write` hands the export's text to the sink as it makes it and answers
// false to stop. Whole or not at all: after a Stop, a failed write, or a
// raise out of `write` (memory that ran out, which passes on) no temporary
// is left and an older file is exactly as it was. A file that cannot be
// opened or written is told in one error box captioned `caption`, once the
// temporary is gone, with the system's word for the cause: "Cannot open the
// file "<name>" for writing. Permission denied." or "Cannot write the file
// "<name>". No space left on device. The file was left unchanged."
TExportEnd WriteExportFile(const std::string& fileName, const std::string& caption,
                           const std::function<bool(rtl::TTextSink& sink)>& write);
