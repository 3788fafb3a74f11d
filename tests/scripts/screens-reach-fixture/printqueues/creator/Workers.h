// Stand-ins for the check's own test: workers of the print queues (and what is none).
#pragma once
class TVKDeviceQueueProcessorDelegate {};
class TVKDeviceQueueProcessor {};
class TVKAdvancedSettingsManager final {};
class TVKPaper {};
class TVKPaperChooser {};
class TVKQueueChoiceOperation {};
class TVKDeviceConnectionManager {};
class ITVKPrinter;
