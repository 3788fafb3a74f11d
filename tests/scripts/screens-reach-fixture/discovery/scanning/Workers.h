// Stand-ins for the check's own test: workers of discovery (and what is none).
#pragma once
class TVKDeviceDiscoveryManager {};
class TVKBonjourServiceBrowser {};
class TVKWSDiscoveryBrowser {};
class TVKICDeviceBrowser {};
class TVKScanHelper {};
class TVKPrinterInfo {};
