#pragma once
// The characteristics a window lends its own arrays to for one pass leave
// the calculator on every way out of the scope, so that none stays behind
// pointing into arrays that are gone once the window's function has
// returned or raised. Declare it after the arrays: it must end first.

#include "flow/Flowcalculator.h"

namespace views {

class TPassCharacteristics {
public:
    explicit TPassCharacteristics(TFlowCalculator& calculator) : Calculator(calculator) {}
    // The pass has ended by now (also when it raised), so the calculator
    // takes the change.
    ~TPassCharacteristics() { Calculator.ClearCharacteristics(); }
    TPassCharacteristics(const TPassCharacteristics&) = delete;
    TPassCharacteristics& operator=(const TPassCharacteristics&) = delete;

private:
    TFlowCalculator& Calculator;
};

}  // namespace views
