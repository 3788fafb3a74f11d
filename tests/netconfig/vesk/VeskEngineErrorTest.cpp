// The engine's error mapping from the kit's request errors (which request failed, how, and
// through how many dependencies), and the association check's bookkeeping of the target network.
#include "devicekit/vesk/VKVeskError.h"
#include "netconfig/vesk/TVKVeskEngineError.h"
#include "netconfig/vesk/TVKVeskWirelessNetworkAssociationContext.h"

#include <gtest/gtest.h>

using namespace pravon;
using namespace std::chrono_literals;

namespace {

Error kit(int code, const QString &request, std::optional<Error> underlying = std::nullopt) {
    return VKVeskError::make(code, request, underlying);
}

// The outer request has a name of its own, so a mapping that looked at the wrapper instead of the
// inner error would give a different code.
Error dependencyFailed(const Error &inner) {
    return VKVeskError::make(VKVeskError::DependencyFailed, QStringLiteral("Outer"), inner);
}

TVKVeskWirelessNetworkPtr listedNetwork(const QString &ssid, bool discoverable = true) {
    return std::make_shared<TVKVeskWirelessNetwork>(ssid, QString(), 0.5, QStringLiteral("WPA2"),
                                                    QStringLiteral("infrastructure"), discoverable);
}

} // namespace

// The code depends on the innermost error and on whether its request was the discovery tree. A
// busy interface gives 18 for either request. For the tree, an unexpected status gives 2 up to 499
// and 1 from 500, and the other failures give 1. For another resource, BadRequest gives 2 and the
// rest 3.
TEST(VeskEngineError, KitErrorsMapByRequestAndCause) {
    const QString tree = QStringLiteral("DiscoveryTree");
    const QString product = QStringLiteral("ProductConfigurationAccess");
    struct Case {
        const char *name;
        Error error;
        int code;
    };
    // Traced for the tree under two dependencies: both wrappers are passed through, the
    // TransportFailure of DiscoveryTree is reached, and the result is 1. In the last case there is
    // nothing to pass on to, so the dependency failure itself is judged and gives 3.
    const Case cases[] = {
        {"tree answered 403", VKVeskError::withStatus(VKVeskError::UnexpectedStatus, tree, 403), 2},
        {"tree answered 499", VKVeskError::withStatus(VKVeskError::UnexpectedStatus, tree, 499), 2},
        {"tree answered 500", VKVeskError::withStatus(VKVeskError::UnexpectedStatus, tree, 500), 1},
        {"tree not found (404)", kit(VKVeskError::BadRequest, tree), 1},
        {"tree refused credentials (401)", kit(VKVeskError::AuthenticationRefused, tree), 1},
        {"tree unreachable", kit(VKVeskError::TransportFailure, tree), 1},
        {"tree over a busy interface", kit(VKVeskError::DeviceInterfaceBusy, tree), 18},
        {"resource missing (404)", kit(VKVeskError::BadRequest, product), 2},
        {"resource answered 403", VKVeskError::withStatus(VKVeskError::UnexpectedStatus, product, 403), 3},
        {"resource unreadable", kit(VKVeskError::UnreadableResult, product), 3},
        {"resource over a busy interface", kit(VKVeskError::DeviceInterfaceBusy, product), 18},
        {"a failed tree under two dependencies",
         dependencyFailed(dependencyFailed(kit(VKVeskError::TransportFailure, tree))), 1},
        {"a missing manifest under a dependency", dependencyFailed(kit(VKVeskError::BadRequest, product)), 2},
        {"a busy interface under a dependency",
         dependencyFailed(kit(VKVeskError::DeviceInterfaceBusy, product)), 18},
        {"a dependency failure with nothing under it", kit(VKVeskError::DependencyFailed, product), 3},
    };
    for (const Case &c : cases) {
        const std::optional<Error> mapped = TVKVeskEngineErrorFromKitError(c.error);
        // The result is optional, so it must be present before the lines below read it.
        ASSERT_TRUE(mapped) << c.name;
        EXPECT_EQ(mapped->domain, QStringLiteral("com.qz.tarvik.Vesk.error")) << c.name;
        EXPECT_EQ(mapped->code, c.code) << c.name;
        // The kit error exactly as the session reported it, not the inner one.
        EXPECT_EQ(mapped->underlyingError(), c.error) << c.name;
    }
}

// Only errors from the kit are translated. No error stays no error, and an error of another domain
// comes back equal to what went in, whatever its code.
TEST(VeskEngineError, NoErrorAndForeignErrorsPassUnchanged) {
    EXPECT_FALSE(TVKVeskEngineErrorFromKitError(std::nullopt));
    const Error foreign(QStringLiteral("com.example.other"), 4);
    EXPECT_EQ(TVKVeskEngineErrorFromKitError(foreign), foreign);
}

TEST(VeskEngineError, ACyclicDependencyChainEnds) {
    // A chain of code-6 errors deeper than any request graph still maps (to the last one reached).
    Error chain = kit(VKVeskError::DependencyFailed, QStringLiteral("Deep"));
    // This makes 201 errors in a row with the same code. Wherever the walk down the chain stops,
    // it stands on a dependency failure of a request other than the tree, which gives 3.
    for (int i = 0; i < 200; ++i)
        chain = dependencyFailed(chain);
    const auto mapped = TVKVeskEngineErrorFromKitError(chain);
    ASSERT_TRUE(mapped);
    EXPECT_EQ(mapped->code, 3);
}

TEST(VeskAssociationContext, TargetIsListedWhateverTheCaseOfItsDigits) {
    TVKVeskWirelessNetworkAssociationContext context(listedNetwork(QStringLiteral("486F6D65")), 60s, {});
    EXPECT_TRUE(context.isNetworkVisibilityDiscoveringApplicable());
    // The null entry must be passed over, and a list without the target leaves it undiscovered.
    context.updateDiscoveredNetworks({listedNetwork(QStringLiteral("4f6666696365")), nullptr});
    EXPECT_FALSE(context.isTargetNetworkDiscovered());
    context.updateDiscoveredNetworks(
        {listedNetwork(QStringLiteral("4f6666696365")), listedNetwork(QStringLiteral("486f6d65"))});
    // The target was given with upper-case digits and is listed here with lower-case ones.
    EXPECT_TRUE(context.isTargetNetworkDiscovered());

    struct Pair {
        const char *a;
        const char *b;
        bool same;
    };
    // An empty identifier matches nothing, not even another empty one. Otherwise two networks
    // whose identifiers are unknown would count as the same.
    for (const Pair &p : {Pair{"486F6D65", "486f6d65", true}, Pair{"486F6D65", "486F6D66", false},
                          Pair{"", "", false}, Pair{"486F6D65", "", false}})
        EXPECT_EQ(TVKVeskWirelessNetworkAssociationContext::isSameSSID(QString::fromLatin1(p.a),
                                                                       QString::fromLatin1(p.b)),
                  p.same)
            << p.a << " / " << p.b;
}

// A limit of 0 s has run out as soon as the context is made, so checking stops at once, while 3600
// s can't run out during the test. A network that is not discoverable may never show up in a scan,
// so its absence there must not be held against it.
TEST(VeskAssociationContext, LimitIsFixedWhenMadeAndHiddenNetworksAreNotExpectedInTheScan) {
    TVKVeskWirelessNetworkAssociationContext expired(listedNetwork(QStringLiteral("486F6D65"), false), 0s, {});
    EXPECT_FALSE(expired.shouldContinueChecking());
    EXPECT_FALSE(expired.isNetworkVisibilityDiscoveringApplicable());
    TVKVeskWirelessNetworkAssociationContext running(listedNetwork(QStringLiteral("486F6D65")), 3600s, {});
    EXPECT_TRUE(running.shouldContinueChecking());
}
