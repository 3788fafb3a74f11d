// dpkg's status lines among its output: which become progress, which go, and that lines cut by
// the pipe are joined first.
#include "installer-tool/DpkgStatusTranslator.h"

#include <gtest/gtest.h>

namespace pravon {

namespace {

struct TranslationCase {
    const char *name;
    std::vector<QByteArray> pieces;
    QByteArray relayed;  // everything relayed, the rest included
};

class DpkgStatus : public ::testing::TestWithParam<TranslationCase> {};

} // namespace

TEST_P(DpkgStatus, RelaysLinesAndTurnsStepsIntoProgress) {
    const TranslationCase &c = GetParam();
    DpkgStatusTranslator translator;
    QByteArray relayed;
    for (const QByteArray &piece : c.pieces)
        relayed += translator.translate(piece);
    relayed += translator.finish();
    EXPECT_EQ(relayed.toStdString(), c.relayed.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DpkgStatus,
    ::testing::Values(
        TranslationCase {"AFreshInstall",
                         {"processing: install: /tmp/a.deb\nstatus: qz-a: half-installed\nSelecting previously unselected package qz-a.\n",
                          "status: qz-a: unpacked\nprocessing: configure: qz-a\nstatus: qz-a: half-configured\n",
                          "Setting up qz-a (1.0) ...\nstatus: qz-a: installed\n"},
                         "installer:%25.0\nSelecting previously unselected package qz-a.\ninstaller:%50.0\ninstaller:%75.0\n"
                         "Setting up qz-a (1.0) ...\ninstaller:%100.0\n"},
        // Triggers take a package back to an earlier state: progress never falls.
        TranslationCase {"ProgressOnlyRises",
                         {"status: qz-a: unpacked\nstatus: qz-a: triggers-pending\nstatus: qz-a: half-configured\nstatus: qz-a: installed\n"},
                         "installer:%50.0\ninstaller:%90.0\ninstaller:%100.0\n"},
        TranslationCase {"LinesCutByThePipe",
                         {"Unpack", "ing qz-a (1.0) ...\nsta", "tus: qz-a: unpa", "cked\n", "caf\xc3", "\xa9\n"},
                         "Unpacking qz-a (1.0) ...\ninstaller:%50.0\ncaf\xc3\xa9\n"},
        // Status lines without a step (a conffile notice, an error) go; a last line without its
        // end is relayed at the end.
        TranslationCase {"OtherStatusLinesAndAnUnfinishedLine",
                         {"status: /etc/a.conf : conffile-prompt : 'x' 'y' useredited distedited\n"
                          "status: qz-a : error : trouble\nstatus: qz-a: unpacked",
                          "\nlast words"},
                         "installer:%50.0\nlast words"},
        TranslationCase {"AnUnfinishedStatusLineCounts", {"status: qz-a: installed"}, "installer:%100.0\n"},
        TranslationCase {"NoStatusLinesAtAll", {"out\n", "", "put\n"}, "out\nput\n"}),
    [](const ::testing::TestParamInfo<TranslationCase> &param) { return std::string(param.param.name); });

} // namespace pravon
