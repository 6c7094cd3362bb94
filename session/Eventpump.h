#pragma once
// The program's event pump as the passes see it: the program installs its
// pump (QCoreApplication::processEvents) with rtl::SetProcessMessagesHook,
// and a long pass lets events run through it so that Stop can be clicked.

#include <cstdint>
#include <functional>

// `pump` wrapped so that it runs at most once per `interval` milliseconds
// of rtl::GetTickCount (the first call always runs it). The guesses after a
// generation let events run after every unit so that Stop can be clicked;
// each time the unit list laid out and painted all its items again for the
// one icon that changed, which cost far more than the guess and grew with
// the number of units.
std::function<void()> PumpAtMostEvery(uint32_t interval, std::function<void()> pump);
