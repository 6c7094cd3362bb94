#include "app/Errorbox.h"

#include "rtl/Memoryfailure.h"
#include "rtl/Messagebox.h"

void ShowException(const std::exception& error)
{
    rtl::MessageBox(error.what(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

void ShowFailure(const std::exception& error, const std::string& noMemory)
{
    rtl::MessageBox(rtl::OwnFailureText(error, noMemory), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

void ShowUnknownException()
{
    rtl::MessageBox("Unknown error", rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}
