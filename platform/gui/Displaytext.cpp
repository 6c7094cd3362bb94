#include "gui/Displaytext.h"

#include <QByteArray>
#include <QStringDecoder>

namespace gui {

QString DisplayText(const std::string& text)
{
    // Headers written by older programs are Latin-1 rather than UTF-8.
    const QByteArray bytes = QByteArray::fromStdString(text);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(bytes);
    if (utf8.hasError()) decoded = QString::fromLatin1(bytes);
    QString shown;
    shown.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size(); ++i) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\r')) {
            // CR LF and a lone CR both end a line.
            if (i + 1 < decoded.size() && decoded[i + 1] == QLatin1Char('\n')) ++i;
            shown += QLatin1Char('\n');
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            shown += c;
        else if (c.category() != QChar::Other_Control)
            shown += c;
    }
    return shown;
}

}  // namespace gui
