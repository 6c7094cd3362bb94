#pragma once
// Where a text goes as it is made. A writer hands its text to a sink piece
// by piece as it makes it, so that what it holds does not grow with the
// text: a file written as it goes (Textfile.h), or a string for whoever
// wants the text whole (a test, a short text shown on screen).

#include <string>
#include <string_view>

class TTextSink {
public:
    TTextSink() = default;
    virtual ~TTextSink() = default;
    TTextSink(const TTextSink&) = delete;
    TTextSink& operator=(const TTextSink&) = delete;

    // Appends the piece; raises what the sink cannot do (memory that ran
    // out, a failed write).
    virtual void Write(std::string_view text) = 0;

    TTextSink& operator<<(std::string_view text)
    {
        Write(text);
        return *this;
    }
};

// The text gathered whole in a string.
class TStringSink final : public TTextSink {
public:
    std::string Text;

    void Write(std::string_view text) override { Text.append(text); }
};
