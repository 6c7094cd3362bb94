#include "app/Errorbox.h"

#include "rtl/Messagebox.h"

void ShowException(const std::exception& error)
{
    rtl::MessageBox(error.what(), rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}

void ShowUnknownException()
{
    rtl::MessageBox("Unknown error", rtl::ApplicationTitle(), rtl::TMsgIcon::Error);
}
