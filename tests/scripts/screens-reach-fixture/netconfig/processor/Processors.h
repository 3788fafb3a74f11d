// Stand-ins for the check's own test: configuration processors.
#pragma once
class TVKPrinterConfigurationProcessor {};
class TVKUSBPrinterConfigurationProcessor : public TVKPrinterConfigurationProcessor {};
