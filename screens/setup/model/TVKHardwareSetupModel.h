// The hardware setup screen's logic, without widgets: its texts, the description split at its
// "<b>" marker into a regular part, a bold part and the rest, and what Continue leads to. The web
// setup's offline road puts the screen in front of the screen it continues with.
// Main thread only; owns nothing.
#pragma once

#include <QString>

namespace pravon {

class TVKHardwareSetupModel {
public:
    enum class NextStep {
        None,           // no next screen: Continue does nothing
        NextController, // the screen the hardware setup was given
    };

    // The description with its markers removed: characters before boldStart are regular, those
    // from boldStart up to boldEnd bold, the rest in the plain system font. Without a complete
    // "<b>" ... "</b>" pair the text is shown as it is, unstyled.
    struct Description {
        QString text;
        bool styled = false;
        qsizetype boldStart = 0;
        qsizetype boldEnd = 0;
    };

    explicit TVKHardwareSetupModel(bool hasNextController) : hasNextController_(hasNextController) {}

    static QString screenTitle();
    static QString actionTitle();
    static QString actionDescriptionText();
    static Description description(const QString &markedText);
    Description actionDescription() const { return description(actionDescriptionText()); }
    NextStep nextStep() const { return hasNextController_ ? NextStep::NextController : NextStep::None; }

private:
    bool hasNextController_;
};

} // namespace pravon
