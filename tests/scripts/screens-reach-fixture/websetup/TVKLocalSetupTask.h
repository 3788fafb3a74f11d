// Stand-in for the check's own test: the local setup task.
#pragma once
class TVKLocalSetupTask {};
class TVKLocalSetupTaskPresentation {};
