// Stand-ins for the check's own test: the screen base, a screen that derives from it, one that
// derives through that one, and a class that is no screen.
#pragma once
class TVKNavigationChildController {};
class TVKFinishScreen : public TVKNavigationChildController {};
class TVKPlainFinishScreen final : public TVKFinishScreen {};
class TVKNotAScreen {};
