// The wireless setup proposal's logic against a scripted device: which answers lead to the offer
// and which make the screen step aside for the USB route, the name handed to the Wi-Fi
// configuration, the connection error with Try Again and Cancel, and the models kept from the
// offer by the device table.
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "screens/setup/model/TVKWirelessSetupProposalModel.h"
#include "tests/support/RunLoopWait.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pravon;

namespace {

// Each request calls its block before it returns, so a whole enquiry is over by the time
// viewDidAppear() comes back and the tests need no event loop. The questions are logged in the
// order they arrive, which lets a test check both their order and where the enquiry stopped.
struct ScriptedDevice : TVKWirelessSetupDevicePort {
    struct Answers {
        // The defaults lead to the offer: supported, no cable, a name. A case therefore overrides
        // only the field it is about. An error outweighs the flag beside it: the refused case
        // leaves supported true and still expects no offer.
        bool supported = true;
        std::optional<Error> supportError;
        bool ethernet = false;
        std::optional<Error> ethernetError;
        std::optional<QString> name = QStringLiteral("QZ Office");
    };
    explicit ScriptedDevice(Answers a, QStringList *log) : answers(std::move(a)), asked(log) {}
    void requestWirelessConfigurationSupport(BoolBlock block) override {
        asked->append(QStringLiteral("support"));
        block(answers.supported, answers.supportError);
    }
    void requestEthernetConnectionStatus(BoolBlock block) override {
        asked->append(QStringLiteral("ethernet"));
        block(answers.ethernet, answers.ethernetError);
    }
    void requestBonjourName(NameBlock block) override {
        asked->append(QStringLiteral("name"));
        block(answers.name);
    }
    // Nothing is ever outstanding here, since each block has already run inside its request.
    void cancel() override {}
    Answers answers;
    // Owned by the test, which declares the list before the model so that it outlives the device
    // writing to it.
    QStringList *asked;
};

const QString Model = QStringLiteral("QZ Model 400");

} // namespace

// What the device answers decides between the offer and the USB route.
TEST(WirelessSetupProposalModel, DeviceAnswersDecideTheOffer) {
    // Both errors are engine errors made with a VKVeskError, and they must end differently: the
    // transport failure in the alert, the refusal in the USB route. The Try Again test passes bare
    // VKVeskErrors, so the model has to recognise a connection failure in either form.
    const Error transport = TVKVeskEngineError::make(3, VKVeskError::make(VKVeskError::TransportFailure));
    const Error refused = TVKVeskEngineError::make(2, VKVeskError::make(5));
    // The asked list shows how far the enquiry got, because each question depends on the answer
    // before it. With supported = false it is just "support"; with a cable it stops after
    // "ethernet"; only a device that passes both is asked its name.
    const struct {
        const char *name;
        ScriptedDevice::Answers answers;
        QStringList asked;
        TVKWirelessSetupProposalModel::Phase phase;
        QString bonjourName;
    } cases[] = {
        {"offered", {}, {"support", "ethernet", "name"}, TVKWirelessSetupProposalModel::Phase::Proposal,
         QStringLiteral("QZ Office")},
        {"ethernet state unreadable counts as not connected", {.ethernetError = refused},
         {"support", "ethernet", "name"}, TVKWirelessSetupProposalModel::Phase::Proposal, QStringLiteral("QZ Office")},
        {"no name", {.name = std::nullopt}, {"support", "ethernet", "name"},
         TVKWirelessSetupProposalModel::Phase::Proposal, QString()},
        {"not supported", {.supported = false}, {"support"}, TVKWirelessSetupProposalModel::Phase::SteppedAside, QString()},
        {"on Ethernet", {.ethernet = true}, {"support", "ethernet"}, TVKWirelessSetupProposalModel::Phase::SteppedAside,
         QString()},
        {"refused", {.supportError = refused}, {"support"}, TVKWirelessSetupProposalModel::Phase::SteppedAside, QString()},
        {"transport failure", {.supportError = transport}, {"support"},
         TVKWirelessSetupProposalModel::Phase::ConnectionError, QString()},
    };
    for (const auto &c : cases) {
        QStringList asked;
        // The empty table keeps no model from the offer, so the device's answers alone decide the
        // phase.
        TVKWirelessSetupProposalModel model(std::make_unique<ScriptedDevice>(c.answers, &asked), Model, {});
        QSignalSpy aside(&model, &TVKWirelessSetupProposalModel::stepAsideRequested);
        QSignalSpy error(&model, &TVKWirelessSetupProposalModel::connectionErrorRequested);
        model.viewWillAppear();
        model.viewDidAppear();
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(model.phase(), c.phase) << c.name;
        // The phase fixes both signal counts: SteppedAside expects one step-aside and no error,
        // ConnectionError the reverse, and Proposal neither.
        EXPECT_EQ(aside.count(), c.phase == TVKWirelessSetupProposalModel::Phase::SteppedAside ? 1 : 0) << c.name;
        EXPECT_EQ(error.count(), c.phase == TVKWirelessSetupProposalModel::Phase::ConnectionError ? 1 : 0) << c.name;
        EXPECT_EQ(model.canContinue(), c.phase == TVKWirelessSetupProposalModel::Phase::Proposal) << c.name;
        // nextStep() must give an answer in every phase: outside Proposal it is not wireless and
        // the name is empty. A missing name does not withdraw the offer; that case expects
        // wireless with an empty name.
        const auto next = model.nextStep();
        EXPECT_EQ(next.wireless, c.phase == TVKWirelessSetupProposalModel::Phase::Proposal) << c.name;
        EXPECT_EQ(next.bonjourName, c.bonjourName) << c.name;
    }
}

// The USB choice, and coming back after Continue re-reads the name only.
TEST(WirelessSetupProposalModel, ChoiceAndComingBack) {
    QStringList asked;
    TVKWirelessSetupProposalModel model(std::make_unique<ScriptedDevice>(ScriptedDevice::Answers{}, &asked), Model, {});
    model.viewWillAppear();
    model.viewDidAppear();
    // Wireless is the choice until this call, as the table above relies on. Changing it alters
    // nextStep() without another question to the device.
    model.setChoice(TVKWirelessSetupProposalModel::Choice::USB);
    EXPECT_FALSE(model.nextStep().wireless);
    // Drops the three questions of the first appearance, so the list below holds only what coming
    // back asks.
    asked.clear();
    // Coming back takes Continue away at once, before the name is asked for again; the answer
    // during viewDidAppear() restores it. Otherwise the user could go on with the old name.
    model.viewWillAppear();
    EXPECT_FALSE(model.canContinue());
    model.viewDidAppear();
    EXPECT_EQ(asked, QStringList{QStringLiteral("name")});
    EXPECT_TRUE(model.canContinue());
}

// Try Again repeats the whole enquiry; Cancel goes back.
TEST(WirelessSetupProposalModel, ConnectionErrorTryAgainAndCancel) {
    QStringList asked;
    auto device = std::make_unique<ScriptedDevice>(
        ScriptedDevice::Answers{.supportError = VKVeskError::make(VKVeskError::DeviceInaccessible)}, &asked);
    // The model takes ownership of the device, so this pointer is taken before the move and is
    // valid only while the model lives.
    auto *script = device.get();
    TVKWirelessSetupProposalModel model(std::move(device), Model, {});
    QSignalSpy pops(&model, &TVKWirelessSetupProposalModel::popRequested);
    // viewDidAppear() alone starts the enquiry; no viewWillAppear() is needed first.
    model.viewDidAppear();
    ASSERT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::ConnectionError);
    // The script is read at each request, so clearing the error here makes the next attempt
    // succeed on the same device.
    script->answers.supportError.reset();
    model.connectionErrorEnded(true);
    // The first "support" is the failed attempt; the other three are the complete second enquiry.
    EXPECT_EQ(asked, (QStringList{"support", "support", "ethernet", "name"}));
    EXPECT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::Proposal);
    script->answers.supportError = VKVeskError::make(VKVeskError::TransportFailure);
    // This device gets its own copy of the answers, with the transport failure just set. The first
    // model asks nothing more, so its pop count stays at 0 and shows that Try Again does not go
    // back.
    TVKWirelessSetupProposalModel again(std::make_unique<ScriptedDevice>(script->answers, &asked), Model, {});
    QSignalSpy againPops(&again, &TVKWirelessSetupProposalModel::popRequested);
    again.viewDidAppear();
    again.connectionErrorEnded(false);
    EXPECT_EQ(againPops.count(), 1);
    EXPECT_EQ(pops.count(), 0);
}

// Without a model name, with the model kept from the offer, or without a Vesk URL, nothing is
// asked and the screen steps aside.
TEST(WirelessSetupProposalModel, SuppressedDevicesStepAsideWithoutAsking) {
    // Three kinds of entry are covered: flagged true, flagged false, and absent. Absent counts as
    // false, so an unlisted model still gets the offer, while an empty model name is suppressed
    // whatever the table says.
    const QVariantMap table{{Model, QVariantMap{{QStringLiteral("SuppressWirelessOverUSB"), true}}},
                            {QStringLiteral("Other"), QVariantMap{{QStringLiteral("SuppressWirelessOverUSB"), false}}}};
    EXPECT_TRUE(TVKWirelessSetupProposalModel::shouldSuppressWirelessSetupOverUSB(QString(), table));
    EXPECT_TRUE(TVKWirelessSetupProposalModel::shouldSuppressWirelessSetupOverUSB(Model, table));
    EXPECT_FALSE(TVKWirelessSetupProposalModel::shouldSuppressWirelessSetupOverUSB(QStringLiteral("Other"), table));
    EXPECT_FALSE(TVKWirelessSetupProposalModel::shouldSuppressWirelessSetupOverUSB(QStringLiteral("Unlisted"), table));
    for (const QString &name : {QString(), Model}) {
        QStringList asked;
        TVKWirelessSetupProposalModel model(std::make_unique<ScriptedDevice>(ScriptedDevice::Answers{}, &asked), name, table);
        QSignalSpy aside(&model, &TVKWirelessSetupProposalModel::stepAsideRequested);
        model.viewDidAppear();
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(aside.count(), 1);
    }
    // The null port stands for the missing URL. "Other" is allowed by the table, so only the port
    // can cause the step aside.
    TVKWirelessSetupProposalModel noURL(nullptr, QStringLiteral("Other"), table);
    QSignalSpy aside(&noURL, &TVKWirelessSetupProposalModel::stepAsideRequested);
    noURL.viewDidAppear();
    EXPECT_EQ(aside.count(), 1);
}

// A device that never answers ends in the connection error at the deadline; the answers that come
// after it are dropped (the alert stays), and Try Again asks afresh under a new deadline.
TEST(WirelessSetupProposalModel, UnansweredQuestionsEndInTheConnectionErrorAtTheDeadline) {
    // Only the support question hangs. The other two answer at once, so releasing a held block
    // carries the enquiry through to the offer within that call.
    struct SilentDevice : TVKWirelessSetupDevicePort {
        void requestWirelessConfigurationSupport(BoolBlock block) override { held.push_back(std::move(block)); }
        void requestEthernetConnectionStatus(BoolBlock block) override { block(false, std::nullopt); }
        void requestBonjourName(NameBlock block) override { block(QStringLiteral("QZ Office")); }
        // Counts the call but keeps the held blocks, so the test can still deliver an answer to a
        // cancelled question.
        void cancel() override { ++cancels; }
        std::vector<BoolBlock> held;
        int cancels = 0;
    };
    auto owned = std::make_unique<SilentDevice>();
    SilentDevice *device = owned.get();
    TVKWirelessSetupProposalModel model(std::move(owned), Model, {});
    model.setGatheringDeadline(std::chrono::milliseconds(200));
    QSignalSpy alert(&model, &TVKWirelessSetupProposalModel::connectionErrorRequested);
    model.viewWillAppear();
    model.viewDidAppear();
    ASSERT_EQ(device->held.size(), 1u);
    // The 200 ms deadline can only pass while the loop runs, so the test spins it. The 60 seconds
    // are just an upper limit for a slow machine.
    ASSERT_TRUE(test::spinUntil([&] { return alert.count() > 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::ConnectionError);
    EXPECT_GE(device->cancels, 1) << "the outstanding question is cancelled";
    // A yes to the first attempt's question. If it were accepted, the name and Ethernet answers
    // would follow immediately and the phase would become Proposal behind the open alert.
    device->held[0](true, std::nullopt);
    EXPECT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::ConnectionError) << "a late answer moved on";
    EXPECT_FALSE(model.canContinue());
    model.connectionErrorEnded(true);
    EXPECT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::Gathering);
    // Try Again puts a new question instead of waiting on the old one: held[0] belongs to the
    // expired attempt, held[1] to this one. The loop is not spun before the answer below.
    ASSERT_EQ(device->held.size(), 2u);
    device->held[1](true, std::nullopt);
    EXPECT_EQ(model.phase(), TVKWirelessSetupProposalModel::Phase::Proposal);
    EXPECT_TRUE(model.canContinue());
    // Still the one alert from the deadline; neither the late answer nor the second attempt raised
    // another.
    EXPECT_EQ(alert.count(), 1);
}
