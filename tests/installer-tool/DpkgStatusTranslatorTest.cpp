// dpkg's status lines among its output: which become progress (Pakrun's own lines, marked "<own>"
// below), which go, and that lines cut by the pipe are joined first.
#include "installer-tool/DpkgStatusTranslator.h"

#include <gtest/gtest.h>

namespace pravon {

namespace {

struct TranslationCase {
    const char *name;
    std::vector<QByteArray> pieces;
    QByteArray relayed;  // everything sent, the rest included; Pakrun's own lines marked <own>
};

class DpkgStatus : public ::testing::TestWithParam<TranslationCase> {};

} // namespace

TEST_P(DpkgStatus, RelaysLinesAndTurnsStepsIntoProgress) {
    const TranslationCase &c = GetParam();
    DpkgStatusTranslator translator;
    QByteArray relayed;
    const auto add = [&relayed](const QList<DpkgStatusTranslator::Piece> &pieces) {
        for (const DpkgStatusTranslator::Piece &piece : pieces)
            relayed += (piece.progress ? "<own>" : "") + piece.bytes;
    };
    for (const QByteArray &piece : c.pieces)
        add(translator.translate(piece));
    add(translator.finish());
    EXPECT_EQ(relayed.toStdString(), c.relayed.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, DpkgStatus,
    ::testing::Values(
        TranslationCase {"AFreshInstall",
                         {"processing: install: /tmp/a.deb\nstatus: qz-a: half-installed\nSelecting previously unselected package qz-a.\n",
                          "status: qz-a: unpacked\nprocessing: configure: qz-a\nstatus: qz-a: half-configured\n",
                          "Setting up qz-a (1.0) ...\nstatus: qz-a: installed\n"},
                         "<own>installer:%25.0\nSelecting previously unselected package qz-a.\n<own>installer:%50.0\n<own>installer:%75.0\n"
                         "Setting up qz-a (1.0) ...\n<own>installer:%100.0\n"},
        // Triggers take a package back to an earlier state: progress never falls.
        TranslationCase {"ProgressOnlyRises",
                         {"status: qz-a: unpacked\nstatus: qz-a: triggers-pending\nstatus: qz-a: half-configured\nstatus: qz-a: installed\n"},
                         "<own>installer:%50.0\n<own>installer:%90.0\n<own>installer:%100.0\n"},
        TranslationCase {"LinesCutByThePipe",
                         {"Unpack", "ing qz-a (1.0) ...\nsta", "tus: qz-a: unpa", "cked\n", "caf\xc3", "\xa9\n"},
                         "Unpacking qz-a (1.0) ...\n<own>installer:%50.0\ncaf\xc3\xa9\n"},
        // Status lines without a step (a conffile notice, an error) go; a last line without its
        // end is relayed at the end.
        TranslationCase {"OtherStatusLinesAndAnUnfinishedLine",
                         {"status: /etc/a.conf : conffile-prompt : 'x' 'y' useredited distedited\n"
                          "status: qz-a : error : trouble\nstatus: qz-a: unpacked",
                          "\nlast words"},
                         "<own>installer:%50.0\nlast words"},
        TranslationCase {"AnUnfinishedStatusLineCounts", {"status: qz-a: installed"}, "<own>installer:%100.0\n"},
        TranslationCase {"NoStatusLinesAtAll", {"out\n", "", "put\n"}, "out\nput\n"},
        // A package's script that prints what looks like progress is relayed, never Pakrun's own.
        TranslationCase {"ProgressPrintedByThePackageIsRelayed",
                         {"installer:%99.0\n% 12.3\nstatus: qz-a: unpacked\n"},
                         "installer:%99.0\n% 12.3\n<own>installer:%50.0\n"}),
    [](const ::testing::TestParamInfo<TranslationCase> &param) { return std::string(param.param.name); });

} // namespace pravon
