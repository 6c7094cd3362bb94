/*
 * Installs a message box sink on construction that appends each request to Boxes and answers OK,
 * and restores the previous sink on destruction. Copying is deleted, so that restore happens once.
 */
#pragma once
// Records every message box shown while it lives, answering OK.

#include <string>
#include <vector>

#include "rtl/Messagebox.h"

class TMessageRecorder {
public:
    TMessageRecorder()
    {
        previous_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            return static_cast<int>(rtl::mrOk);
        });
    }
    ~TMessageRecorder() { rtl::SetMessageBoxSink(previous_); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<rtl::TMessageBoxRequest> Boxes;

private:
    rtl::TMessageBoxSink previous_;
};
