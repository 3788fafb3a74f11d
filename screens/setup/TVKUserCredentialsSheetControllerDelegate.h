// What the credentials sheet tells its owner: OK or Cancel was pressed. The defaults do nothing
// (the sheet stays open). Main thread only.
#pragma once

namespace pravon {

class TVKUserCredentialsSheetController;

class TVKUserCredentialsSheetControllerDelegate {
public:
    virtual ~TVKUserCredentialsSheetControllerDelegate() = default;
    virtual void userCredentialsSheetControllerDidEnterCredentials(TVKUserCredentialsSheetController *sheet) {
    }
    virtual void userCredentialsSheetControllerDidCancel(TVKUserCredentialsSheetController *sheet) {}
};

} // namespace pravon
