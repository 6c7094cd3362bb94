#pragma once
// Gives each object of a window its stable name: what a user's tools (and
// the tests) find the window's controls by. The name is the member's name.

#include <QObject>
#include <QString>

#include <initializer_list>
#include <utility>

namespace gui {

inline void SetObjectNames(std::initializer_list<std::pair<QObject*, const char*>> objects)
{
    for (const auto& [object, name] : objects) object->setObjectName(QString::fromLatin1(name));
}

}  // namespace gui
