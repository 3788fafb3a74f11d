// A view. What the check must find (marked "found") and what it must let pass (marked "passes").
#include "screens/setup/Screens.h"
#include "ipp/IPPStatusCode.h"                                  // found: an IPP header
#include "devicekit/http/VKHTTPStreamError.h"                   // found: the HTTP error header
#include "devicekit/http/VKURLAuthenticationChallenge.h"        // passes: no error header

void handDown(TVKNavigationChildController *next, TVKNotAScreen *other, Service &service, Models &models) {
    dynamic_cast<TVKPlainFinishScreen *>(next);                 // found: cast to a screen class
    dynamic_cast<const TVKFinishScreen *>(next);                // found: cast to a screen class
    dynamic_cast<TVKNotAScreen *>(other);                       // passes: not a screen class
    TVKAppTerminationManager::sharedTerminationManager();       // found: global look-up
    TVKRemindersManager::defaultManager();                      // found: global look-up
    StatvfsFreeSpaceProbe::shared();                            // found: global look-up
    TVKFontsCollection::sharedCollection();                     // passes: appearance table
    service.sharedThing();                                      // passes: a call on an object
    auto made = std::make_shared<TVKNotAScreen>();              // passes: not a look-up
    // TVKUtilityLauncher::sharedLauncher();                    passes: a comment
    const char *text = "TVKUtilityLauncher::sharedLauncher()"; // passes: a string
    QCoreApplication::instance();                               // found: global look-up
    UserDefaults::standard().stringForKey(key);                 // found: global look-up
    DispatchQueue::global()->async(work);                       // found: global look-up
    QObject *application = qApp;                                // found: the application object
    TVKRemindersManager::defaultManager(models);                // found: a look-up with an argument
    (TVKFinishScreen *)next;                                    // found: a C-style cast
    reinterpret_cast<TVKFinishScreen *>(next);                  // found: cast to a screen class
    view->findChild<TVKFinishScreen *>();                       // found: a search for a screen
    dynamic_cast<pravon::TVKQualifiedScreen *>(next);           // found: a qualified screen class
    dynamic_cast<TVKExportedScreen *>(next);                    // found: an exported screen class
    if (c == '"') TVKUtilityLauncher::sharedLauncher();         // found: after a character literal
    raw = R"x(a "quoted" )" part)x"; pravon::Launcher::shared(); // found: after a raw string
    const char *raw = R"(TVKUtilityLauncher::sharedLauncher())"; // passes: a raw string
    const int many = 1'000; TVKLauncher::sharedLauncher();      // found: after a digit separator
    (TVKNotAScreen *)other;                                     // passes: not a screen class
    std::function<void(TVKFinishScreen *)> take;                // passes: a declaration, no cast
    const_cast<TVKFinishScreen *>(finish);                      // passes: the class stays
    view->findChild<QLabel *>();                                // passes: not a screen class
    reinterpret_cast<quintptr>(this);                           // passes: not a screen class
    auto processor = std::make_shared<TVKDeviceQueueProcessor>(); // found: a view makes a worker
    auto queue = models.makeQueueProcessor(device);             // found: a view makes a worker
    std::shared_ptr<TVKAdvancedSettingsManager> manager;        // found: a view drives a worker
    TVKUSBPrinterConfigurationProcessor *usb = nullptr;         // found: a view drives a worker
    std::shared_ptr<TVKLocalSetupTask> task;                    // found: a view drives a worker
    auto discovery = models.makeDiscoveryManager();             // found: another of the context's makers
    TVKPaper paper;                                             // passes: a value of printqueues/
    TVKRemindersManager::                                       // found: a look-up split after ::
        sharedManager();
    TVKRemindersManager                                         // found: a look-up split before ::
        ::sharedManager();
    dynamic_cast<                                               // found: a cast split over lines
        TVKFinishScreen *>(next);
    const qreal ratio = qGuiApp->devicePixelRatio();            // passes: the toolkit's screen scale
    QObject *gui = qGuiApp;                                     // found: the application object
    if (qGuiApp && ratio > 1) {}                                // passes: a test that it exists
    Registry::sharedInstance<Store>();                          // found: a templated look-up
    Registry::Instance();                                       // found: a look-up by Instance
    Registry::getInstance();                                    // found: a look-up by getInstance
    getInstance();                                              // found: a free look-up
    service.getInstance();                                      // passes: a call on an object
    DispatchQueue::main()->async(work);                         // passes: the main queue
    model_.queueProcessor()->start();                           // found: a worker driven through the model
    model_.connectionManager()                                  // found: the same, split over lines
        ->run();
    auto held = model_.queueProcessor();                        // passes: an accessor's answer handed on
    model_.scanRun().scanHelper().open();                       // found: a discovery worker through the model
    model_.discoveryManager()->start();                         // found: a discovery worker through the model
    auto choice = TVKQueueChoiceOperation::make(purpose);       // found: a print-queue worker (an operation)
    auto browser = TVKICDeviceBrowser::make(device);            // found: a static make of a discovery worker
    auto bonjour = std::make_shared<TVKBonjourServiceBrowser>(); // found: a view makes a discovery worker
    auto wsd = new TVKWSDiscoveryBrowser(socket);               // found: a view makes a discovery worker
    std::shared_ptr<TVKDeviceDiscoveryManager> handed = found;  // passes: a discovery worker handed on
    auto nimbo = std::make_shared<TVKNimboSetupManager>(device); // found: a view makes the web-setup manager
    std::shared_ptr<TVKNimboSetupManager> setupManager;         // passes: the session's manager handed on
    auto launcher = std::make_unique<TVKUtilityLauncher>();     // found: a view makes a web-setup worker
    auto search = TVKStoreAppSearchOperation::make(url);        // found: a static make of a web-setup worker
    TVKStoreAppSearchOperation::isAcceptableStoreURL(url);      // passes: a plain check, nothing made
    auto runner = models.makePackageRunner(this);               // found: another of the context's makers
    auto port = models.wirelessSetupPortMaker()(device);        // found: another of the context's makers
    auto listing = models.makeComponentsListing(name, device);  // found: another of the context's makers
    auto value = TVKPaperChooser::make(papers);                 // passes: no worker's make
}
