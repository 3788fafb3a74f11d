// A software component with the values a test gives. Header-only; any thread.
#pragma once

#include "software/components/ITVKSoftwareComponent.h"

#include <memory>

namespace pravon::test {

// Stands in for a real component by answering each query of the interface either from a public
// field or with a fixed value. The overrides read the fields at call time, so a field changed
// after the object was handed over shows in the next answer. A test that needs other fixed answers
// derives from it and overrides them again.
struct TestComponent : ITVKSoftwareComponent {
    QString identifier = QStringLiteral("com.qz.test");
    QString componentVersion = QStringLiteral("1.0");
    TVKSolutionType solution = TVKSolutionType::EssentialRequired;
    TVKComponentState componentState = TVKComponentState::NotInstalled;
    quint64 bytes = 0;
    QUrl download;

    QString packageIdentifier() const override { return identifier; }
    QString modelName() const override { return QStringLiteral("Model 400"); }
    QString title() const override { return QStringLiteral("Test Driver"); }
    QString componentDescription() const override { return QStringLiteral("Prints."); }
    QString version() const override { return componentVersion; }
    QString minVersion() const override { return {}; }
    TVKSolutionType solutionType() const override { return solution; }
    quint64 solutionTypeOrder() const override { return 0; }
    TVKComponentState state() const override { return componentState; }
    QString installedVersion() const override { return {}; }
    QImage icon() const override { return {}; }
    QUrl helpURL() const override { return {}; }
    QUrl downloadURL() const override { return download; }
    quint64 size() const override { return bytes; }
    TVKComponentType componentType() const override { return TVKComponentType::InstallerPackage; }
};

// Returns the concrete type, so a test can still set the fields not taken here, such as the
// version or download URL. Two calls give separate objects with the same identifier, so set it
// where components must be told apart by it.
inline std::shared_ptr<TestComponent> component(TVKSolutionType solution, TVKComponentState state,
                                                quint64 bytes = 0) {
    auto c = std::make_shared<TestComponent>();
    c->solution = solution;
    c->componentState = state;
    c->bytes = bytes;
    return c;
}

} // namespace pravon::test
