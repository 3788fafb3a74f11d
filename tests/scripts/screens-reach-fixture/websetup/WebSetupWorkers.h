// Stand-ins for the check's own test: the web-setup workers (and what is none).
#pragma once
class TVKNimboSetupManager {};
class TVKUtilityLauncher {};
class TVKStoreAppSearchOperation {};
class TVKSetupCompletionStep {};
