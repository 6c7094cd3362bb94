// The active channel set of four polarised detectors as a configuration file
// edited by hand may hold it. The router keys read for it decide whose
// photons the program counts; the G factor of the macro-time traces and of
// the data units, the wizard's detector choice and routers, and the options'
// channel names must all name the same two detectors.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>

#include <memory>
#include <string>

#include "Named.h"
#include "dialogs/Teskwizard.h"
#include "dialogs/rules/Optionsdlgrules.h"
#include "framework/Dbinfonode.h"
#include "rtl/Numbertext.h"
#include "session/Configfile.h"
#include "session/Optionsinfo.h"
#include "session/Tdsinfo.h"
#include "session/Unitdescriptors.h"
#include "views/rules/Teskdatasetframetraces.h"

namespace {

// Four polarised detectors with routers and G factors that tell the two
// pairs apart; `activeSet` as it stands in the file.
std::string EditedConfiguration(const std::string& activeSet)
{
    return "[Configuration]\r\n"
           "IsPolarization=1\r\n"
           "IsConvolution=0\r\n"
           "NumberOfDetectors=4\r\n"
           "ActiveChannelsSet=" +
           activeSet +
           "\r\n"
           "Channel1Router=2\r\n"
           "Channel2Router=3\r\n"
           "Channel3Router=5\r\n"
           "Channel4Router=6\r\n"
           "SampleGFactor12=0.5\r\n"
           "SampleGFactor34=3\r\n";
}

}  // namespace

TEST(ActiveChannelSet, AnEditedValueNamesTheDetectorsWhoseRoutersAreRead)
{
    rtl::SetDecimalSeparator('.');
    struct TCase {
        const char* stored;
        bool detectors34;
    };
    const TCase cases[] = {{"-2", true}, {"-1", true}, {"0", false}, {"1", true}, {"2", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("ActiveChannelsSet=") + c.stored);
        TTeskDataSetInfo info;
        TOptionsInfo options(nullptr);
        ReadConfiguration(EditedConfiguration(c.stored), info, options);
        EXPECT_EQ(info.ActiveChannelsSet, c.detectors34 ? 1 : 0);

        // The routers: whose photons are counted.
        ASSERT_EQ(info.Group1Routers.Count(), 1);
        ASSERT_EQ(info.Group2Routers.Count(), 1);
        EXPECT_EQ(info.Group1Routers.Value(0), c.detectors34 ? 5 : 2);
        EXPECT_EQ(info.Group2Routers.Value(0), c.detectors34 ? 6 : 3);

        // The frame's total trace, ch1 + 2 G ch2 with one photon each.
        const double g = c.detectors34 ? 3 : 0.5;
        const views::TCombinedTraces traces =
            views::CombineTraces(info, {{1}, {1}}, views::StreamFactors(info, views::TTraceStream::Sample), false);
        ASSERT_EQ(traces.Total.size(), 1u);
        EXPECT_EQ(traces.Total[0], 1 + 2 * g);

        // The G factor a data unit is generated with.
        std::unique_ptr<TDBInfoNode> root = NewDescriptorTree();
        WriteChannelSettings(*root, "Total", info);
        EXPECT_EQ(root->Value("SampleGFactor"), c.detectors34 ? "3" : "0.5");

        // The configuration wizard: the detector pair chosen and its routers.
        TTeskWizard wizard;
        wizard.Bind(info);
        wizard.SetMode(false);
        wizard.LoadFromDataSetInfo(false);
        EXPECT_EQ(Named<QRadioButton>(wizard, "ChannelSet2RadioButton")->isChecked(), c.detectors34);
        EXPECT_EQ(Named<QRadioButton>(wizard, "ChannelSet1RadioButton")->isChecked(), !c.detectors34);
        const char* first = c.detectors34 ? "RouterComboBox3" : "RouterComboBox1";
        EXPECT_EQ(Named<QComboBox>(wizard, first)->currentIndex(), c.detectors34 ? 5 : 2);

        // The options' photon channels.
        EXPECT_EQ(ChannelCaption(info.ActiveChannelsSet, 0), c.detectors34 ? "Channel 3" : "Channel 1");
    }
}
