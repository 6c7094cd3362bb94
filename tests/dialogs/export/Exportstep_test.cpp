// A step of an export dialog that raises: the dialog first puts itself in a
// safe state, then one box in its caption tells the failure in the words
// the program's commands use, a failure that names what it wanted memory
// for keeping its own.

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Guitestmain.h"
#include "Messagerecorder.h"
#include "dialogs/Exportdialog.h"
#include "rtl/Memoryfailure.h"

namespace {

const char* const NoMemoryToExport = "Not enough memory to export the data.";

// The shared frame of the export dialogs with one step to run.
class TStepDialog : public TExportDialog {
public:
    TStepDialog() : TExportDialog(nullptr, "Export data", "File", "results.txt") { SetDataGroup(new QWidget(this)); }
    void ExportBtnClick() override {}

    void Step(const std::function<void()>& step)
    {
        Guarded(NoMemoryToExport, step, [this] { Recovered = true; });
    }
    bool Recovered = false;
};

TEST(ExportDialogStep, AFailedStepRecoversThenTellsOnceInTheCommandsWords)
{
    struct TCase {
        const char* Name;
        std::function<void()> Raise;
        std::string Text;
    };
    const std::vector<TCase> cases = {
        {"memory", [] { throw std::bad_alloc(); }, NoMemoryToExport},
        {"memory for something named", [] { throw rtl::ENoMemory("Not enough memory for a curve of 175 channels"); },
         "Not enough memory for a curve of 175 channels"},
        {"another failure", [] { throw std::runtime_error("Cannot create file 'results.txt'"); },
         "Cannot create file 'results.txt'"},
        {"no std::exception", [] { throw 7; }, "Unknown error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TStepDialog dialog;
        TMessageRecorder boxes;
        bool recoveredFirst = false;
        boxes.Answer = [&](const rtl::TMessageBoxRequest&) {
            recoveredFirst = dialog.Recovered;
            return static_cast<int>(rtl::mrOk);
        };
        dialog.Step(c.Raise);
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Text, c.Text);
        EXPECT_EQ(boxes.Boxes[0].Caption, "Export data");
        EXPECT_EQ(boxes.Boxes[0].Icon, rtl::TMsgIcon::Error);
        EXPECT_TRUE(recoveredFirst);
    }
}

}  // namespace
