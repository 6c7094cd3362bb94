#pragma once
// Records every message box and beep shown while it lives, answering OK,
// or what Answer says when it is set.

#include <functional>
#include <vector>

#include "rtl/Messagebox.h"

class TMessageRecorder {
public:
    TMessageRecorder()
    {
        savedBox_ = rtl::SetMessageBoxSink([this](const rtl::TMessageBoxRequest& request) {
            Boxes.push_back(request);
            return Answer ? Answer(request) : static_cast<int>(rtl::mrOk);
        });
        savedBeep_ = rtl::SetBeepSink([this] { ++Beeps; });
    }
    ~TMessageRecorder()
    {
        rtl::SetMessageBoxSink(savedBox_);
        rtl::SetBeepSink(savedBeep_);
    }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<rtl::TMessageBoxRequest> Boxes;
    int Beeps = 0;
    // The answer to a box, once recorded (a question's Yes or No).
    std::function<int(const rtl::TMessageBoxRequest&)> Answer;

private:
    rtl::TMessageBoxSink savedBox_;
    rtl::TBeepSink savedBeep_;
};
