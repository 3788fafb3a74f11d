// The gallery's second screen (a test program, not part of Pravon): a row of simulated devices,
// the Wi-Fi chooser with made-up networks in its popover, and a menu window below a field.
#pragma once

class QApplication;

int runListsGallery(QApplication &app);
