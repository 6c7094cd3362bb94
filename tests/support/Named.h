#pragma once
// A window's widgets as the tests reach them: by object name, as a user's
// tools would. A missing name fails the test at the call.

#include <gtest/gtest.h>

#include <QObject>
#include <QString>
#include <QWidget>

template <class T = QWidget>
T* Named(const QObject& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) ADD_FAILURE() << "the window has no " << name;
    return found;
}
