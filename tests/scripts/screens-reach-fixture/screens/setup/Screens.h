// Stand-ins for the check's own test: the screen base, a screen that derives from it, one that
// derives through that one, a screen declared with an export macro, one inside a namespace whose
// base is named with its namespace, and a class that is no screen.
#pragma once
#define PRAVON_EXPORT
class TVKNavigationChildController {};
class TVKFinishScreen : public TVKNavigationChildController {};
class TVKPlainFinishScreen final : public TVKFinishScreen {};
class TVKNotAScreen {};
class PRAVON_EXPORT TVKExportedScreen : public TVKNavigationChildController {};
namespace pravon {
class TVKQualifiedScreen : public ::TVKFinishScreen {};
}
