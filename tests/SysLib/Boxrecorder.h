/*
 * Swaps the message-box and beep sinks for recording lambdas while the object lives, then puts
 * back the sinks it replaced. Each box's request is kept and answered with mrOk, and each beep is
 * counted.
 */
#pragma once
// Records every message box and beep shown while it lives.

#include <string>
#include <vector>

#include "rtl/Messagebox.h"

class TBoxRecorder {
public:
    TBoxRecorder()
    {
        savedBox_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            return rtl::mrOk;
        });
        savedBeep_ = rtl::SetBeepSink([this] { ++Beeps; });
    }
    ~TBoxRecorder()
    {
        rtl::SetMessageBoxSink(savedBox_);
        rtl::SetBeepSink(savedBeep_);
    }
    TBoxRecorder(const TBoxRecorder&) = delete;
    TBoxRecorder& operator=(const TBoxRecorder&) = delete;

    std::vector<rtl::TMessageBoxRequest> Boxes;
    int Beeps = 0;

private:
    rtl::TMessageBoxSink savedBox_;
    rtl::TBeepSink savedBeep_;
};
